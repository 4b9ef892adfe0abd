#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What one run of the offline renderer is asked to do. */
struct RenderOptions
{
    juce::File input;  // empty with --demo
    juce::File output;
    bool demo = false;
    bool showHelp = false;
    bool showVersion = false;
    int blockSize = 512;
    int bitsPerSample = 24;
    juce::File stateFile;

    // Parameter values given on the command line; they override a loaded state.
    std::optional<float> preDrive, postGain, mix, driveType;
    std::optional<bool> power;
};

/** The outcome of reading the command line: options, or a one-line error. */
struct ParsedRenderOptions
{
    RenderOptions options;
    juce::String error;

    bool ok() const { return error.isEmpty(); }
};

ParsedRenderOptions parseRenderOptions (const juce::StringArray& arguments, const juce::File& workingDirectory);

juce::String renderUsage();
