// Denormals are flushed while the audio path runs, and the caller's mode is what it was after.
#include "ProcessorFixture.h"

#include <plugin/ScopedFlushDenormals.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
/** Whether the floating-point unit keeps a denormal product (it is flushed to 0 otherwise). */
bool keepsDenormals()
{
    volatile float tiny = 1.0e-40f, one = 1.0f;
    return tiny * one != 0.0f;
}
} // namespace

TEST (ScopedFlushDenormals, FlushesWhileItLivesAndRestoresTheCallersMode)
{
    ASSERT_TRUE (keepsDenormals()) << "the test thread starts in the default mode";

    {
        ScopedFlushDenormals flushing;
        EXPECT_FALSE (keepsDenormals());
    }

    EXPECT_TRUE (keepsDenormals());

    {
        juce::ScopedNoDenormals callerFlushes;

        {
            ScopedFlushDenormals flushing;
            EXPECT_FALSE (keepsDenormals());
        }

        EXPECT_FALSE (keepsDenormals()) << "a caller that flushed still flushes";
    }

    EXPECT_TRUE (keepsDenormals());
}

TEST (ScopedFlushDenormals, ProcessBlockLeavesTheHostsModeAsItFoundIt)
{
    auto processor = makePreparedProcessor (48000.0, 64);
    auto block = makeSignal (2, 64, 48000.0, 0.3f);

    processBlock (*processor, block);
    EXPECT_TRUE (keepsDenormals());

    juce::ScopedNoDenormals hostFlushes;
    processBlock (*processor, block);
    EXPECT_FALSE (keepsDenormals());
}

TEST (ScopedFlushDenormals, TheChainReadsDenormalInputAsSilence)
{
    // The meter's input feed is the channels' mean: without flushing, a denormal input
    // would reach it unchanged ((d + d) * 0.5 = d).
    constexpr int blockSize = 64;
    auto processor = makePreparedProcessor (48000.0, blockSize);
    std::vector<std::vector<float>> block (2, std::vector<float> (blockSize, 1.0e-40f));
    processBlock (*processor, block);

    const auto& inputFeed = processor->meterTask.getRing (0);
    ASSERT_EQ (inputFeed.getWriteIndex(), blockSize);

    for (int i = 0; i < blockSize; ++i)
        EXPECT_EQ (inputFeed.storedSample (i), 0.0f) << "sample " << i;
}
