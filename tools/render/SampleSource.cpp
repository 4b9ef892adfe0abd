/*
 * Supplies the renderer with samples from a file or from memory behind one interface. Each source
 * keeps its own read position, so successive reads continue where the last one ended. The file
 * source leaves decoding to AudioInput and turns its errors into RenderError with the path added,
 * so callers handle one error type whether opening or reading fails.
 */
#include "SampleSource.h"

#include "AudioInput.h"
#include "InputFileStream.h"
#include "RenderError.h"

namespace
{
juce::String cannotRead (const juce::File& input, const juce::String& reason)
{
    return "cannot read input '" + input.getFullPathName() + "': " + reason;
}

class FileSource : public SampleSource
{
public:
    // The try covers the initialiser list, where `audio` is built; one inside the body would miss
    // its exceptions. The handler uses the parameter `file` because the members no longer exist
    // there.
    FileSource (const juce::File& file, std::unique_ptr<juce::InputStream> stream) try : input (file), audio (std::move (stream))
    {
    }
    catch (const AudioInputError& error)
    {
        throw RenderError { cannotRead (file, error.reason) };
    }

    int numChannels() const override { return audio.numChannels(); }
    double sampleRate() const override { return audio.sampleRate(); }
    juce::int64 announcedLength() const override { return audio.announcedLength(); }
    juce::int64 expectedLength() const override { return audio.expectedLength(); }
    juce::String formatName() const override { return audio.formatName(); }
    juce::String decodeFailure() const override { return audio.decodeFailure(); }

    int read (juce::AudioBuffer<float>& block, int numSamples) override
    {
        try
        {
            return audio.read (block, numSamples);
        }
        catch (const AudioInputError& error)
        {
            throw RenderError { cannotRead (input, error.reason) };
        }
    }

private:
    juce::File input;
    AudioInput audio;
};

class BufferSource : public SampleSource
{
public:
    BufferSource (juce::AudioBuffer<float> samplesToPlay, double rateOfSamples) : samples (std::move (samplesToPlay)), rate (rateOfSamples) {}
    int numChannels() const override { return samples.getNumChannels(); }
    double sampleRate() const override { return rate; }
    juce::int64 announcedLength() const override { return samples.getNumSamples(); }
    // The block needs room for `numSamples` and at least as many channels as the source; further
    // channels are left untouched.
    int read (juce::AudioBuffer<float>& block, int numSamples) override
    {
        // With 1000 samples and requests of 512, the calls return 512, 488 and then 0.
        const auto count = juce::jmin (numSamples, samples.getNumSamples() - position);
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, samples, channel, position, count);
        position += count;
        return count;
    }

private:
    juce::AudioBuffer<float> samples;
    double rate;
    int position = 0;
};
} // namespace

std::unique_ptr<SampleSource> openFileSource (const juce::File& input)
{
    juce::String reason;
    // A null stream means the open failed and `reason` says why. Otherwise ownership passes to the
    // buffered stream, whose `true` argument makes it delete the inner one.
    auto stream = openRegularFile (input, reason);
    if (stream == nullptr)
        throw RenderError { cannotRead (input, reason) };

    // libsndfile asks for a few bytes at a time while it parses a header.
    return std::make_unique<FileSource> (input, std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 16, true));
}

std::unique_ptr<SampleSource> makeBufferSource (juce::AudioBuffer<float> samples, double sampleRate)
{
    return std::make_unique<BufferSource> (std::move (samples), sampleRate);
}
