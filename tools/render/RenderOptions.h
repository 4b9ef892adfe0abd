#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

enum class OutputFormat
{
    wav,
    flac,
    aiff,
    caf,
    w64
};

/** What one run of the offline renderer is asked to do. */
struct RenderOptions
{
    std::vector<juce::File> inputs; // empty with --demo or --list-presets
    juce::File fileList;            // --files-from: more inputs, read when the run starts
    bool fileListFromStandardInput = false; // --files-from -
    juce::File output;              // the single-file form
    juce::File outputFolder;        // the batch form (--out-dir)
    bool demo = false;
    bool listPresets = false;
    bool installFactoryPresets = false;
    bool showHelp = false;
    bool showVersion = false;
    bool overwrite = false;
    bool json = false;
    bool progress = false; // the bar even where standard error is not a terminal
    int blockSize = 512;
    int bitsPerSample = 24;
    int oversampling = 1;
    int jobs = 0; // files of a batch rendered at once; 0: one per processor the process may use
    OutputFormat format = OutputFormat::wav;
    juce::File stateFile;
    juce::String presetName;

    // Parameter values given on the command line; they override a loaded state or preset.
    std::optional<float> preDrive, postGain, mix, driveType;
    std::optional<bool> power;

    bool isBatch() const { return outputFolder != juce::File(); }
    bool hasFileList() const { return fileListFromStandardInput || fileList != juce::File(); }
};

/** The outcome of reading the command line: options, or a one-line error. */
struct ParsedRenderOptions
{
    RenderOptions options;
    juce::String error;

    bool ok() const { return error.isEmpty(); }
};

ParsedRenderOptions parseRenderOptions (const juce::StringArray& arguments, const juce::File& workingDirectory);

/** The file extension of an output format, with the dot. */
juce::String fileExtension (OutputFormat format);

/** An output format's name on the command line and in the JSON report: "wav", "flac", ... */
juce::String formatKeyword (OutputFormat format);

/** An output format's name in text: "WAV", "FLAC", ... */
juce::String formatTitle (OutputFormat format);

juce::String renderUsage();
