#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

struct AlignedRunSettings
{
    int blockSize = 512;   // at the signal's rate
    int oversampling = 1;  // 1, 2, 4 or 8
};

/** Prepares a processor (its bus layout already set) and runs it over a whole signal, at
    the signal's rate or oversampled, so that output sample i lines up with input sample i:
    the resampler's leading latency is dropped and its tail flushed with silence.

    readInput fills the first `count` samples of the signal's channels of a cleared block
    with the input from `position` on; writeOutput receives the output in order, as blocks
    of the signal's channels, `length` samples in all. Either may throw to stop the run. */
void runAligned (juce::AudioProcessor& processor, int channels, double sampleRate, juce::int64 length,
                 const AlignedRunSettings& settings,
                 const std::function<void (juce::AudioBuffer<float>& block, juce::int64 position, int count)>& readInput,
                 const std::function<void (const juce::AudioBuffer<float>& output)>& writeOutput);
