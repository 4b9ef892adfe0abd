#pragma once

#include <juce_dsp/juce_dsp.h>

/** Runs the library compressor over a block, every sample through its own per-sample call.

    Each channel's envelope is a chain of dependent operations with a data-dependent branch
    (attack or release). The library's block call runs one channel after the other; for the
    usual stereo block this runs the two channels sample by sample side by side, so the
    processor overlaps the two chains. Every channel sees the same calls in the same order as
    in the library's own loop, so the output is the same to the last bit. */
[[gnu::hot]] inline void compressBlock (juce::dsp::Compressor<float>& compressor, juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() != 2)
    {
        compressor.process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        left[i] = compressor.processSample (0, left[i]);
        right[i] = compressor.processSample (1, right[i]);
    }
}
