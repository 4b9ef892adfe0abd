#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** Where the renderer takes its audio from: a file or a buffer (the built-in demo), read from
    the start to the end in order. */
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    virtual int numChannels() const = 0;
    virtual double sampleRate() const = 0;
    /** The number of samples the source announces; a file may hold fewer. */
    virtual juce::int64 announcedLength() const = 0;
    /** The likely number of samples, for the progress bar. */
    virtual juce::int64 expectedLength() const { return announcedLength(); }
    /** Fills the first `numSamples` of every channel of `block` (as many as the source has)
        with the next samples and returns how many it filled: fewer only at the source's end. */
    virtual int read (juce::AudioBuffer<float>& block, int numSamples) = 0;
    /** "24-bit WAV", "FLAC", "Opus in Ogg"; empty for a buffer. */
    virtual juce::String formatName() const { return {}; }
    /** Why the source stopped before its end ("flac decoder lost sync"); empty when it did not. */
    virtual juce::String decodeFailure() const { return {}; }
};

/** Opens any file AudioInput reads; throws RenderError naming the file and the reason when it
    cannot be read. */
std::unique_ptr<SampleSource> openFileSource (const juce::File& input);

std::unique_ptr<SampleSource> makeBufferSource (juce::AudioBuffer<float> samples, double sampleRate);
