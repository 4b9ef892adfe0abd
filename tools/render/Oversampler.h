#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Linear-phase resampling by a whole factor, up and back down, for running a processor at
    a multiple of a file's rate.

    Both directions use the same Kaiser lowpass: flat to 20/24 of the base Nyquist frequency
    (20 kHz at 48 kHz) and at least 120 dB down from the base Nyquist frequency on, so what
    the processor makes above the base band is removed before decimation instead of folding
    back. The round trip delays the signal by a whole number of base-rate samples,
    getLatency(). */
class Oversampler
{
public:
    /** `channels` are resampled; the high-rate buffer has `bufferChannels` (at least as many),
        the others kept silent, since a processor may want more channels than a file has. */
    Oversampler (int factor, int channels, int bufferChannels, int maxBlockSize);

    int getFactor() const { return factor; }

    /** Base-rate samples from an input sample to the same sample after upsample, processing
        and downsample. */
    int getLatency() const { return 2 * halfLengthInBaseSamples; }

    /** Upsamples the first numSamples of input's channels; returns the high-rate block,
        numSamples * factor long. */
    juce::AudioBuffer<float>& upsample (const juce::AudioBuffer<float>& input, int numSamples);

    /** Downsamples the high-rate block (as left by the processor) into the first numSamples
        of output's channels. */
    void downsample (juce::AudioBuffer<float>& output, int numSamples);

private:
    struct ChannelState
    {
        std::vector<float> upHistory;   // base-rate input, twice over, so a window is contiguous
        std::vector<float> downHistory; // high-rate output, twice over
        int upPosition = 0, downPosition = 0;
    };

    int factor, channels;
    int halfLengthInBaseSamples = 0;
    std::vector<float> taps;                     // the lowpass at the high rate, symmetric
    std::vector<std::vector<float>> phaseTaps;   // per output phase of the upsampler, oldest input first
    int upHistoryLength = 0;
    std::vector<ChannelState> states;
    juce::AudioBuffer<float> highRate;
};
