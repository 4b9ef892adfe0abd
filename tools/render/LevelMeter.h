/*
 * Accumulates in double, so long files lose little precision, and can be asked for its levels at
 * any time; silence or no input reads -200 dB.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Peak and RMS over everything it is shown, all channels together. */
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto sample = static_cast<double> (block.getSample (channel, i));
                peak = std::max (peak, std::abs (sample));
                sumOfSquares += sample * sample;
                ++count;
            }
    }

    double peakDb() const { return juce::Decibels::gainToDecibels (peak, -200.0); }
    /* count covers the samples of all channels: full-scale square wave on one side of a stereo
       file and silence on the other give sqrt(0.5), about -3 dB. */
    double rmsDb() const { return juce::Decibels::gainToDecibels (count > 0 ? std::sqrt (sumOfSquares / static_cast<double> (count)) : 0.0, -200.0); }

private:
    double peak = 0.0, sumOfSquares = 0.0;
    long long count = 0;
};
