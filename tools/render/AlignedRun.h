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
    with the input from `position` on and returns how many it filled: fewer than `count`
    ends the signal there, so `length` is the most the signal may hold. writeOutput receives
    the output in order, as blocks of the signal's channels, as many samples in all as the
    signal held. Either may throw to stop the run. Returns the signal's length. */
juce::int64 runAligned (juce::AudioProcessor& processor, int channels, double sampleRate, juce::int64 length,
                 const AlignedRunSettings& settings,
                 const std::function<int (juce::AudioBuffer<float>& block, juce::int64 position, int count)>& readInput,
                 const std::function<void (const juce::AudioBuffer<float>& output)>& writeOutput);
