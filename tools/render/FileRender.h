#pragma once

#include "RenderOptions.h"

#include <functional>

/** One file to render: an input file (or the demo) and where its output goes. */
struct RenderJob
{
    juce::File input; // empty for the demo
    juce::File output;
    bool demo = false;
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
    parameter values. Refuses to replace the input, or an existing output without
    --overwrite. `progress` hears the seconds of input rendered so far. Throws RenderError. */
RenderResult renderFile (const RenderJob& job, const RenderOptions& options, const juce::File& documentsFolder,
                         const juce::File& startingState, const std::function<void (double seconds)>& progress);

/** Seconds of audio a job's input most likely holds, 0 when it cannot be read (the render
    then reports why). An estimate for the progress bar. */
double inputSeconds (const RenderJob& job);
