/*
 * Streams a signal through a processor block by block and removes the delay that oversampling
 * adds. Each pass reads input into a cleared block, processes it directly or between upsampling
 * and downsampling, and hands on what remains after the leading latency. The loop runs for the
 * signal's length plus the latency, so dropping the latency at the front leaves as many output
 * samples as there was input.
 */
#include "AlignedRun.h"

#include "Oversampler.h"

#include <memory>

juce::int64 runAligned (juce::AudioProcessor& processor, int channels, double sampleRate, juce::int64 length,
                 const AlignedRunSettings& settings,
                 const std::function<int (juce::AudioBuffer<float>& block, juce::int64 position, int count)>& readInput,
                 const std::function<void (const juce::AudioBuffer<float>& output)>& writeOutput)
{
    const auto factor = settings.oversampling;
    const auto blockSize = settings.blockSize;
    processor.setNonRealtime (true);
    // The processor runs at the raised rate, so its largest block grows by the same factor: 512
    // samples at 4x become 2048.
    processor.setRateAndBufferSizeDetails (sampleRate * factor, blockSize * factor);
    processor.prepareToPlay (sampleRate * factor, blockSize * factor);

    // The processor may have more channels than the signal; the extra ones are processed as
    // silence and never reach writeOutput.
    const auto bufferChannels = juce::jmax (channels, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    std::unique_ptr<Oversampler> oversampler;
    if (factor > 1)
        oversampler = std::make_unique<Oversampler> (factor, channels, bufferChannels, blockSize);

    const juce::int64 latency = oversampler != nullptr ? oversampler->getLatency() : 0;
    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;

    // The last `latency` blocks' worth of samples are silence that pushes the tail out.
    for (juce::int64 position = 0; position < length + latency;)
    {
        auto count = static_cast<int> (std::min<juce::int64> (blockSize, length + latency - position));
        // Reuses the allocation made for a full block, so shorter blocks need no new memory.
        block.setSize (bufferChannels, count, false, false, true);
        block.clear();

        if (const auto inputCount = static_cast<int> (juce::jlimit<juce::int64> (0, count, length - position)); inputCount > 0)
        {
            // A view onto the block's own memory, so what readInput writes lands in the block.
            juce::AudioBuffer<float> inputView (block.getArrayOfWritePointers(), channels, inputCount);
            const auto filled = readInput (inputView, position, inputCount);

            if (filled < inputCount)
            {
                // The signal ends here: what is left is the tail.
                length = position + juce::jmax (0, filled);
                // With 1024 samples done, a latency of 100 and 200 samples read, length becomes
                // 1224 and count 300: the 200 samples and 100 of tail.
                count = static_cast<int> (std::min<juce::int64> (count, length + latency - position));
                if (count == 0)
                    break;
                // Keeps the contents this time, because the input just read is already in the
                // block.
                block.setSize (bufferChannels, count, true, false, true);
            }
        }

        if (oversampler != nullptr)
        {
            auto& highRate = oversampler->upsample (block, count);
            processor.processBlock (highRate, midi);
            oversampler->downsample (block, count);
        }
        else
        {
            processor.processBlock (block, midi);
        }

        // Output sample position + i belongs to input sample position + i - latency.
        const auto skip = static_cast<int> (juce::jlimit<juce::int64> (0, count, latency - position));
        // With a latency of 600 and blocks of 512, the first block is dropped whole and the second
        // loses its first 88 samples.
        if (skip < count)
        {
            juce::AudioBuffer<float> outputView (block.getArrayOfWritePointers(), channels, skip, count - skip);
            writeOutput (outputView);
        }

        position += count;
    }

    return length;
}
