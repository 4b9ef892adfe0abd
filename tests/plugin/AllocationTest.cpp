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
    auto signal = makeSignal (2, 4 * preparedSize, 44100.0);

    for (int round = 0; round < 60; ++round)
    {
        // Parameter changes happen on another thread in a host; keep them outside the count.
        setParameter (*processor, ParameterIds::preDrive, -48.0f + static_cast<float> (round % 33));
        setParameter (*processor, ParameterIds::driveType, static_cast<float> (1 + round % 6));
        setParameter (*processor, ParameterIds::mix, static_cast<float> ((round * 7) % 101));
        setParameter (*processor, ParameterIds::power, round % 10 < 5 ? 1.0f : 0.0f);

        auto& buffer = buffers[static_cast<size_t> (round) % buffers.size()];
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal[static_cast<size_t> (c)].data(), buffer.getNumSamples());

        ScopedAllocationCounter counter;
        processor->processBlock (buffer, midi);
        ASSERT_EQ (counter.allocations(), 0u) << "round " << round << ", block of " << buffer.getNumSamples();
        ASSERT_EQ (counter.releases(), 0u) << "round " << round << ", block of " << buffer.getNumSamples();
    }
}

TEST (RealTimeSafety, TheCounterSeesAllocations)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    ScopedAllocationCounter counter;
    juce::AudioBuffer<float> buffer (2, 1024);
    std::vector<int> numbers (100);
    EXPECT_GE (counter.allocations(), 2u);
}
