// The built LV2 bundle under a host whose run() lengths change at every call, within and
// beyond the block length it announced, with and without events: every call is watched
// for allocations, and the audio must be what steady blocks give.

#include "LilvHost.h"
#include "Lv2RunRules.h"

#include <gtest/gtest.h>

#include <lv2/midi/midi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
using Audio = std::vector<std::vector<float>>;

std::string bundlePath()
{
    const auto* other = std::getenv ("KORVA_TEST_LV2_BUNDLE");
    return other != nullptr && *other != '\0' ? other : KORVA_LV2_BUNDLE;
}

/** A stereo programme with swells, so the compressor works: two tones and a little noise. */
Audio programme (size_t length)
{
    Audio audio (2, std::vector<float> (length));
    std::minstd_rand noise (7);
    std::uniform_real_distribution<float> hiss (-0.02f, 0.02f);

    for (size_t i = 0; i < length; ++i)
    {
        const auto t = static_cast<double> (i) / 48000.0;
        const auto swell = 0.55 + 0.45 * std::sin (2.0 * M_PI * 2.0 * t);

        for (size_t channel = 0; channel < 2; ++channel)
            audio[channel][i] = static_cast<float> (0.5 * swell * std::sin (2.0 * M_PI * (180.0 + 90.0 * channel) * t)) + hiss (noise);
    }

    return audio;
}

/** Call lengths from 1 to 4096 samples, as many short as long (evenly spread on a log
    scale), so that most calls are longer or shorter than the one before. */
std::vector<uint32_t> varyingLengths (std::size_t count)
{
    std::mt19937 random (2024);
    std::uniform_real_distribution<double> exponent (0.0, std::log (4096.0));
    std::vector<uint32_t> lengths (count);

    for (auto& length : lengths)
        length = std::clamp<uint32_t> (static_cast<uint32_t> (std::lround (std::exp (exponent (random)))), 1, 4096);

    return lengths;
}

void setControls (LilvTestInstance& instance)
{
    instance.control ("predrive") = -22.0f;
    instance.control ("drivetype") = 4.0f;
    instance.control ("mix") = 80.0f;
}
} // namespace

TEST (Lv2VaryingRuns, NothingIsAllocatedForAnyRunLengthOrEventsAndTheAudioIsThatOfSteadyBlocks)
{
    LilvHost host (bundlePath());
    ASSERT_NE (host.plugin(), nullptr) << bundlePath();

    const auto input = programme (480000);
    LilvTestInstance steady (host);
    ASSERT_TRUE (steady.isValid());
    setControls (steady);
    const auto expected = steady.process (input, LilvHost::blockLength);

    const auto lengths = varyingLengths (2000);
    ASSERT_GT (*std::max_element (lengths.begin(), lengths.end()), LilvHost::blockLength * 4);
    const auto* guardRules = ScopedRealtimeGuard::isAvailable() ? &runRules() : nullptr;

    for (const auto withEvents : { false, true })
    {
        SCOPED_TRACE (withEvents ? "a MIDI note in every call" : "no events");
        LilvTestInstance::Setup setup;
        setup.sendMidiEachRun = withEvents;
        LilvTestInstance varying (host, setup);
        ASSERT_TRUE (varying.isValid());
        setControls (varying);

        const auto received = varying.process (input, lengths, guardRules);
        EXPECT_EQ (varying.realtimeViolations, 0u) << varying.realtimeReport.substr (0, 4000);

        for (size_t channel = 0; channel < 2; ++channel)
            ASSERT_TRUE (received[channel] == expected[channel]) << "channel " << channel;

        // The client still reads the host's events: the notes come back out, as before.
        if (withEvents)
            EXPECT_NE (std::count (varying.outputEvents.begin(), varying.outputEvents.end(), std::string (LV2_MIDI__MidiEvent)), 0);
    }
}
