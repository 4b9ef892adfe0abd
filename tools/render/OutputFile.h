#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

class CheckedFileStream;

/** An audio file written to a temporary file beside its target and moved into place only
    when every byte of it is known to be on disk (the writers' last blocks and headers, the
    flush, fsync and close all checked), so a failed render never leaves a half-written file
    behind nor touches an older file at the target. Failures throw RenderError, naming the
    target and the system's reason ("no space left on device"). */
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
    [[noreturn]] void failWriting (const juce::String& fallbackReason);

    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<CheckedFileStream> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;   // WAV and FLAC, through JUCE
    std::unique_ptr<SndfileWriter> sndfileWriter;      // AIFF, CAF and W64, through libsndfile
};

/** "24-bit WAV", "16-bit FLAC", "32-bit float CAF". */
juce::String describeFormat (OutputFormat format, int bitsPerSample);
