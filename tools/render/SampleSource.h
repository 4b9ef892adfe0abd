#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Where the renderer takes its audio from: a file or a buffer (the built-in demo). */
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    virtual int numChannels() const = 0;
    virtual double sampleRate() const = 0;
    virtual juce::int64 length() const = 0;
    /** Fills the first `numSamples` of every channel of `block` (as many as the source has),
        starting at `position`. */
    virtual bool read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) = 0;
};

/** Opens a WAV, AIFF or FLAC file; throws RenderError when it cannot be read. */
std::unique_ptr<SampleSource> openFileSource (const juce::File& input);

std::unique_ptr<SampleSource> makeBufferSource (juce::AudioBuffer<float> samples, double sampleRate);
