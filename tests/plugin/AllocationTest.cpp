/*
 * Checks that processBlock neither allocates nor frees memory while audio runs. The first two
 * tests prepare the processor, signal and buffers, then in each round set parameters, copy input
 * in and open a scoped counter just around the processBlock call. The first varies block size and
 * parameters, the second the channel layout, and the last shows that the counter really counts.
 * Where the counter is not available, the tests skip.
 */
#include "ProcessorFixture.h"

#include <plugin/Parameters.h>
#include <support/AllocationCounter.h>

#include <gtest/gtest.h>

using namespace testing_support;

TEST (RealTimeSafety, ProcessBlockNeitherAllocatesNorFrees)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    constexpr int preparedSize = 512;
    auto processor = makePreparedProcessor (44100.0, preparedSize);

    // Buffers of every size the loop uses, made before counting starts.
    const int sizes[] = { 1, 17, 64, 511, preparedSize, 0, 3 * preparedSize + 5 };
    std::vector<juce::AudioBuffer<float>> buffers;
    for (auto size : sizes)
        buffers.emplace_back (2, size);

    juce::MidiBuffer midi;
    // Long enough for the largest block: 4 * 512 = 2048 samples against 3 * 512 + 5 = 1541.
    auto signal = makeSignal (2, 4 * preparedSize, 44100.0);

    for (int round = 0; round < 60; ++round)
    {
        // Parameter changes happen on another thread in a host; keep them outside the count.
        setParameter (*processor, ParameterIds::preDrive, -48.0f + static_cast<float> (round % 33));
        setParameter (*processor, ParameterIds::driveType, static_cast<float> (1 + round % 6));
        setParameter (*processor, ParameterIds::mix, static_cast<float> ((round * 7) % 101));
        setParameter (*processor, ParameterIds::power, round % 10 < 5 ? 1.0f : 0.0f);

        // Seven sizes against six drive types share no common factor, so 42 rounds meet every
        // pairing and the 60 rounds cover them all. The sizes include an empty block and one
        // larger than was prepared for.
        auto& buffer = buffers[static_cast<size_t> (round) % buffers.size()];
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal[static_cast<size_t> (c)].data(), buffer.getNumSamples());

        // Declared after the parameter changes and the copy, and renewed each round, so a failure
        // points to one block.
        ScopedAllocationCounter counter;
        processor->processBlock (buffer, midi);
        ASSERT_EQ (counter.allocations(), 0u) << "round " << round << ", block of " << buffer.getNumSamples();
        ASSERT_EQ (counter.releases(), 0u) << "round " << round << ", block of " << buffer.getNumSamples();
    }
}

// Every layout a host may negotiate: the first block of each drive type must find all its
// buffers sized for every channel the layout has.
TEST (RealTimeSafety, EveryLayoutAndDriveTypeRunsWithoutAllocating)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    struct LayoutCase
    {
        const char* name;
        juce::AudioChannelSet input, output;
    };

    const LayoutCase layouts[] = {
        { "mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { "mono in, stereo out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "LCR", juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR() },
        { "5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
        { "7.1", juce::AudioChannelSet::create7point1(), juce::AudioChannelSet::create7point1() },
    };

    constexpr int preparedSize = 256;
    juce::MidiBuffer midi;

    for (const auto& layout : layouts)
    {
        // A new processor per layout, so that no buffer grown under an earlier layout can hide an
        // allocation.
        auto processor = makePreparedProcessor (48000.0, preparedSize, layout.input, layout.output);
        ASSERT_EQ (processor->getTotalNumOutputChannels(), layout.output.size()) << layout.name;

        // One buffer carries both input and output, so it needs the larger count: 2 for mono in,
        // stereo out.
        const auto channels = juce::jmax (layout.input.size(), layout.output.size());
        const auto signal = makeSignal (channels, preparedSize, 48000.0);
        juce::AudioBuffer<float> buffer (channels, preparedSize);
        std::size_t allocations = 0, releases = 0;

        // Rounds 0 to 5 run each drive type once with power on, 6 to 8 repeat types 1 to 3, and 9
        // to 11 run types 4 to 6 with power off.
        for (int round = 0; round < 12; ++round)
        {
            setParameter (*processor, ParameterIds::driveType, static_cast<float> (1 + round % 6));
            setParameter (*processor, ParameterIds::power, round < 9 ? 1.0f : 0.0f);

            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (c, 0, signal[static_cast<size_t> (c)].data(), preparedSize);

            ScopedAllocationCounter counter;
            processor->processBlock (buffer, midi);
            allocations += counter.allocations();
            releases += counter.releases();
        }

        // Checked after the rounds and without stopping, so the remaining layouts are still
        // tested.
        EXPECT_EQ (allocations, 0u) << layout.name;
        EXPECT_EQ (releases, 0u) << layout.name;
    }
}

TEST (RealTimeSafety, TheCounterSeesAllocations)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    ScopedAllocationCounter counter;
    juce::AudioBuffer<float> buffer (2, 1024);
    std::vector<int> numbers (100);
    // At least one allocation each for the audio buffer and the vector. The exact number is left
    // to the libraries.
    EXPECT_GE (counter.allocations(), 2u);
}
