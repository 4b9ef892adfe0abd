/*
 * Keeps a copy of a block's input before the chain overwrites it, then blends that copy into the
 * processed result. Each block needs captureInput before processing and apply after it, with the
 * power target set before both.
 */
#include "PowerBypass.h"

void PowerBypass::prepare (double sampleRate, int maxChannels, int maxBlockSize, bool powerOn)
{
    untouchedInput.setSize (maxChannels, maxBlockSize);
    untouchedInput.clear();
    bypassAmount.reset (sampleRate, fadeSeconds);
    bypassAmount.setCurrentAndTargetValue (powerOn ? 0.0f : 1.0f);
    captured = false;
}

[[gnu::hot]] void PowerBypass::captureInput (const juce::AudioBuffer<float>& input)
{
    // Held until apply, so a block is blended only if its input was copied; powered on with the
    // fade finished, both calls do almost nothing.
    captured = isBlending();

    if (captured)
        untouchedInput.makeCopyOf (input, true);
}

[[gnu::hot]] void PowerBypass::apply (juce::AudioBuffer<float>& processed)
{
    if (! captured)
        return;

    const auto numSamples = processed.getNumSamples();
    const auto numChannels = juce::jmin (processed.getNumChannels(), untouchedInput.getNumChannels());

    if (! bypassAmount.isSmoothing())
    {
        // Fully off: the output is the input, exactly.
        for (int channel = 0; channel < numChannels; ++channel)
            processed.copyFrom (channel, 0, untouchedInput, channel, 0, numSamples);

        return;
    }

    auto* const* out = processed.getArrayOfWritePointers();
    const auto* const* in = untouchedInput.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // One ramp step per sample, shared by the channels so they fade together: amount 0.25,
        // input 1.0 and output 0.2 give 0.4.
        const auto amount = bypassAmount.getNextValue();

        for (int channel = 0; channel < numChannels; ++channel)
            out[channel][i] += amount * (in[channel][i] - out[channel][i]);
    }
}
