#pragma once

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** What every fuzz target shares: JUCE's message manager (parameter states and
    property files start timers) and a way to stop on a broken promise. */
namespace fuzz
{
/** Creates the message manager once for the whole run. It is never shut down: at exit,
    JUCE's shutdown would run after the function-local statics it relies on (created later,
    by the objects under test) are gone. It stays reachable, so no leak is reported. */
inline void initialiseJuce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
}

/** Ends the run with a message: the fuzzer records the input as a crash. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** Makes the file hold exactly these bytes; an empty input gives an empty file
    (File::replaceWithData would delete it instead). */
inline void writeFile (const juce::File& file, const void* data, std::size_t size)
{
    if (size == 0)
        require (file.deleteFile() && file.create().wasOk(), "the empty file can be written");
    else
        require (file.replaceWithData (data, size), "the file can be written");
}
} // namespace fuzz
