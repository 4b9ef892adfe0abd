// The chain runs the library compressor with its own loop (stereo channels side by side).
// It must give exactly what the library's block call gives, channel for channel.
#include <plugin/CompressorBlock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
juce::dsp::Compressor<float> makeCompressor (double sampleRate, int channels)
{
    // Every call with the same arguments gives a compressor with the same settings and no signal
    // history, so two of them can differ only in how they are run. The 4096 announced to prepare
    // is an upper bound and lies well above the largest block used here, 257.
    juce::dsp::Compressor<float> compressor;
    compressor.prepare ({ sampleRate, 4096, static_cast<juce::uint32> (channels) });
    compressor.setThreshold (-30.0f);
    compressor.setRatio (4.0f);
    compressor.setAttack (1.0f);
    compressor.setRelease (60.0f);
    return compressor;
}

/** Noise in bursts, a different level on every channel: attack and release both run, and
    the envelope crosses the threshold both ways. */
std::vector<std::vector<float>> makeSignal (int channels, int length)
{
    // The fixed seed makes every call with the same arguments return the same samples. The test
    // relies on this to get its input back after processing in place.
    juce::Random random (7);
    std::vector<std::vector<float>> signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
        {
            // Stretches of 700 samples, one in three loud, shifted per channel: channel 0 is loud
            // in samples 0 to 699, channel 2 from 700, channel 1 from 1400. The quiet level 0.01
            // is -40 dB, under the threshold of -30 dB; even channel 7 peaks near 0.9 / 8 = 0.11,
            // about -19 dB, above it.
            const auto burst = (i / 700 + channel) % 3 == 0 ? 0.9f : 0.01f;
            signal[static_cast<size_t> (channel)][static_cast<size_t> (i)] = burst * (2.0f * random.nextFloat() - 1.0f) / static_cast<float> (channel + 1);
        }

    return signal;
}
} // namespace

TEST (CompressorBlock, GivesTheLibraryBlockCallsOutputBitForBit)
{
    constexpr int length = 6000;

    for (const auto channels : { 1, 2, 3, 8 })
        for (const auto blockSize : { 1, 32, 257 })
        {
            // Both live across all blocks of a run, so the envelope carried from one block to the
            // next is compared too.
            auto ours = makeCompressor (48000.0, channels);
            auto library = makeCompressor (48000.0, channels);
            auto actual = makeSignal (channels, length);
            auto expected = actual;

            for (int start = 0; start < length; start += blockSize)
            {
                // The last block may be short: with 257 samples, 23 blocks cover 5911 and 89
                // remain.
                const auto count = static_cast<size_t> (std::min (blockSize, length - start));
                std::vector<float*> actualChannels, expectedChannels;

                for (int channel = 0; channel < channels; ++channel)
                {
                    actualChannels.push_back (actual[static_cast<size_t> (channel)].data() + start);
                    expectedChannels.push_back (expected[static_cast<size_t> (channel)].data() + start);
                }

                juce::dsp::AudioBlock<float> actualBlock (actualChannels.data(), static_cast<size_t> (channels), count);
                juce::dsp::AudioBlock<float> expectedBlock (expectedChannels.data(), static_cast<size_t> (channels), count);
                compressBlock (ours, actualBlock);
                library.process (juce::dsp::ProcessContextReplacing<float> (expectedBlock));
            }

            const auto input = makeSignal (channels, length);
            float lowestGain = 1.0f;

            for (size_t channel = 0; channel < static_cast<size_t> (channels); ++channel)
                for (size_t i = 0; i < static_cast<size_t> (length); ++i)
                {
                    ASSERT_EQ (actual[channel][i], expected[channel][i]) << channels << " channels, block " << blockSize << ", channel " << channel << ", sample " << i;

                    // Small inputs are left out so that the ratio is taken only inside loud
                    // bursts.
                    if (std::abs (input[channel][i]) > 0.05f)
                        lowestGain = std::min (lowestGain, actual[channel][i] / input[channel][i]);
                }

            // Equality alone would also hold if neither compressor did anything. A steady 0.9 lies
            // about 29 dB over the threshold, and 4:1 would cut it by about 22 dB, so 0.5 leaves a
            // wide margin.
            EXPECT_LT (lowestGain, 0.5f) << "the compressor must act: " << channels << " channels";
        }
}
