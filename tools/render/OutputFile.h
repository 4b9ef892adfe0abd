#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An audio file written to a temporary file beside its target and moved into place only
    when complete, so a failed render never leaves a half-written file behind. Failures
    throw RenderError. */
class OutputFile
{
public:
    OutputFile (const juce::File& target, OutputFormat format, double sampleRate, int channels, int bitsPerSample);
    ~OutputFile();

    void write (const juce::AudioBuffer<float>& samples);

    /** Finishes the file and moves it to the target. With `replace` false, a target that
        appeared meanwhile is kept and the render fails. */
    void commit (bool replace);

private:
    struct SndfileWriter;
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;   // WAV and FLAC, through JUCE
    std::unique_ptr<SndfileWriter> sndfileWriter;      // AIFF, CAF and W64, through libsndfile
};

/** "24-bit WAV", "16-bit FLAC", "32-bit float CAF". */
juce::String describeFormat (OutputFormat format, int bitsPerSample);
