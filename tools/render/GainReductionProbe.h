#pragma once

#include <plugin/DriveTypeSettings.h>

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Follows the plug-in's compressor beside the render and records the deepest gain
    reduction it applied. It runs its own compressor, set up exactly as the chain sets
    up its own, on the input after the pre-drive, so the plug-in needs no probe of its own. */
class GainReductionProbe
{
public:
    void prepare (double sampleRate, int maxBlockSize, int channels, float preDriveDb, int driveType)
    {
        compressor.prepare ({ sampleRate, static_cast<juce::uint32> (maxBlockSize), static_cast<juce::uint32> (channels) });
        applyCompressorSettings (compressor, preDriveDb, driveType);
        preDriveGain = juce::Decibels::decibelsToGain (preDriveDb);
    }

    void process (const juce::AudioBuffer<float>& input)
    {
        auto blockGain = 1.0f;

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
        {
            const auto* samples = input.getReadPointer (channel);

            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto in = samples[i] * preDriveGain;
                const auto out = compressor.processSample (channel, in);

                if (std::abs (in) > 1.0e-9f)
                    blockGain = std::min (blockGain, std::abs (out / in));
            }
        }

        smallestGain = std::min (smallestGain, blockGain);
        blockReductions.push_back (toReductionDb (blockGain));
    }

    /** The deepest reduction so far, in dB (0 when the compressor never acted). */
    float largestReductionDb() const { return toReductionDb (smallestGain); }

    /** The deepest reduction within each block processed, in order, in dB. */
    const std::vector<float>& blockReductionsDb() const { return blockReductions; }

private:
    static float toReductionDb (float gain) { return std::max (0.0f, -juce::Decibels::gainToDecibels (gain, -200.0f)); }

    juce::dsp::Compressor<float> compressor;
    float preDriveGain = 1.0f;
    float smallestGain = 1.0f;
    std::vector<float> blockReductions;
};
