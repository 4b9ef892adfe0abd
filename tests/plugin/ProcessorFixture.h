/*
 * Lets tests act as the host: makePreparedProcessor negotiates a layout and prepares the
 * processor, setParameter writes plain values, and processBlock runs audio held as
 * [channel][sample] vectors. makeSignal supplies repeatable input, and slice cuts it into blocks
 * for successive processBlock calls.
 */
#pragma once

#include <plugin/PluginProcessor.h>

#include <cmath>
#include <memory>
#include <vector>

/** Helpers to drive a processor the way a host does. */
namespace testing_support
{
inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
{
    // The cast is unchecked, so processor must really be a VeltoAudioProcessor, and id must name
    // an existing parameter: the assertion below acts in debug builds only.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
        static_cast<VeltoAudioProcessor&> (processor).valueTreeState->getParameter (id));
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** A processor prepared with the given layout, as a host negotiates it. */
inline std::unique_ptr<VeltoAudioProcessor> makePreparedProcessor (double sampleRate, int blockSize,
                                                                   const juce::AudioChannelSet& input = juce::AudioChannelSet::stereo(),
                                                                   const juce::AudioChannelSet& output = juce::AudioChannelSet::stereo())
{
    auto processor = std::make_unique<VeltoAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    // The layout, rate and block size are set before prepareToPlay, so preparation can already
    // read them from the processor.
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** A deterministic programme signal: two sines and a little noise, with swells. */
inline std::vector<std::vector<float>> makeSignal (int channels, int numSamples, double sampleRate, float level = 0.5f)
{
    std::vector<std::vector<float>> signal (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (numSamples)));
    // The fixed seed makes every run identical. Noise is drawn per channel within each sample, so
    // a different channel count changes the noise in channel 0 too.
    juce::Random random (1234);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        // Swings between 0.1 and 1.0 three times a second, so level-dependent stages see both
        // quiet and loud passages.
        const auto swell = 0.55 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t);

        for (int c = 0; c < channels; ++c)
        {
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * t)
                              + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1750.0 * t);
            // At most 1.3 * 0.7 + 0.05 = 0.96 of level, so the default 0.5 peaks below 0.48.
            signal[static_cast<size_t> (c)][static_cast<size_t> (i)] =
                level * static_cast<float> (swell * tone * 0.7 + 0.05 * (random.nextFloat() * 2.0f - 1.0f));
        }
    }

    return signal;
}

/** Runs a block [channel][sample] through the processor in place. */
inline void processBlock (juce::AudioProcessor& processor, std::vector<std::vector<float>>& block)
{
    const auto channels = static_cast<int> (block.size());
    const auto numSamples = channels > 0 ? static_cast<int> (block[0].size()) : 0;
    // One buffer serves input and output, so it takes the widest of the three counts: a mono block
    // through a mono-to-stereo processor gets two channels, of which only the first is copied
    // back.
    juce::AudioBuffer<float> buffer (juce::jmax (channels, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                     numSamples);
    // A new AudioBuffer holds undefined samples, and channels beyond the block would otherwise
    // feed them in.
    buffer.clear();

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, block[static_cast<size_t> (c)].data(), numSamples);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < channels; ++c)
        std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + numSamples, block[static_cast<size_t> (c)].begin());
}

/** Cuts a signal into a block of the given span. */
inline std::vector<std::vector<float>> slice (const std::vector<std::vector<float>>& signal, int start, int length)
{
    // The span from start to start + length must lie inside every channel; nothing checks it.
    std::vector<std::vector<float>> block;
    for (const auto& channel : signal)
        block.emplace_back (channel.begin() + start, channel.begin() + start + length);
    return block;
}
} // namespace testing_support
