#pragma once

#include "FileIdentity.h"
#include "RenderOptions.h"

#include <functional>
#include <memory>

/** One file to render: an input file (or the demo) and where its output goes. */
struct RenderJob
{
    juce::File input; // empty for the demo
    juce::File output;
    bool demo = false;
    std::shared_ptr<const RunInputs> inputsOfRun; // no output may be one of them; the input alone when empty
};

/** What a finished render measured. */
struct RenderResult
{
    int channels = 0;
    double sampleRate = 0.0;
    double seconds = 0.0;
    double inputPeakDb = 0.0, inputRmsDb = 0.0;
    double outputPeakDb = 0.0, outputRmsDb = 0.0;
    double largestGainReductionDb = 0.0;
    juce::String inputFormat;   // "24-bit WAV", "Opus in Ogg"; empty for the demo
    double announcedSeconds = 0.0; // what the input's header announced; more than `seconds` when it ended early
    juce::String decodeFailure;    // why the input stopped decoding before its end, when it did
};

/** Renders one job with a fresh processor whose preset folder lies in `documentsFolder`,
    starting from `startingState` (a state or preset file) when given, then the options'
    parameter values. Refuses to replace any input of the run, or an existing output without
    --overwrite. `progress` hears the share of the input rendered so far (0 to 1, an estimate
    from the length the input announces). Throws RenderError. */
RenderResult renderFile (const RenderJob& job, const RenderOptions& options, const juce::File& documentsFolder,
                         const juce::File& startingState, const std::function<void (double fraction)>& progress);
