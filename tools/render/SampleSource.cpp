#include "SampleSource.h"

#include "RenderError.h"

namespace
{
class FileSource : public SampleSource
{
public:
    explicit FileSource (std::unique_ptr<juce::AudioFormatReader> readerToUse) : reader (std::move (readerToUse)) {}
    int numChannels() const override { return static_cast<int> (reader->numChannels); }
    double sampleRate() const override { return reader->sampleRate; }
    juce::int64 length() const override { return reader->lengthInSamples; }
    bool read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        return reader->read (&block, 0, numSamples, position, true, true);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

class BufferSource : public SampleSource
{
public:
    BufferSource (juce::AudioBuffer<float> samplesToPlay, double rateOfSamples) : samples (std::move (samplesToPlay)), rate (rateOfSamples) {}
    int numChannels() const override { return samples.getNumChannels(); }
    double sampleRate() const override { return rate; }
    juce::int64 length() const override { return samples.getNumSamples(); }
    bool read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, samples, channel, static_cast<int> (position), numSamples);
        return true;
    }

private:
    juce::AudioBuffer<float> samples;
    double rate;
};
} // namespace

std::unique_ptr<SampleSource> openFileSource (const juce::File& input)
{
    if (! input.existsAsFile())
        throw RenderError { "cannot read input '" + input.getFullPathName() + "': no such file" };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0.0)
        throw RenderError { "cannot read input '" + input.getFullPathName() + "': not a readable WAV, AIFF or FLAC file" };

    return std::make_unique<FileSource> (std::move (reader));
}

std::unique_ptr<SampleSource> makeBufferSource (juce::AudioBuffer<float> samples, double sampleRate)
{
    return std::make_unique<BufferSource> (std::move (samples), sampleRate);
}
