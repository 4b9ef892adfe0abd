/*
 * Follows audio from a pushed block to a background analysis, by way of rings whose contents are
 * stored twice in a row so that a window crossing the end can be read in one piece. The ring write
 * is tested alone with a table of cases, then through a task whose analysis just copies the window
 * it receives. The tests call prepareStream(), pushBlock() and runTaskOnBackgroundThread()
 * directly, on the test's own thread, so results are exact and depend on no timing. Preparation
 * sizes the rings, so it comes before any block that should be kept.
 */
#include <gui/AudioUIBackgroundTask.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
/** The values 1, 2, 3, ... as one block channel. */
std::vector<float> countingSamples (int numSamples, float first)
{
    std::vector<float> values (static_cast<size_t> (numSamples));
    // Small whole numbers are exact in a float, so stored samples can be compared with EXPECT_EQ.
    // Starting at `first` lets one block continue the count of the block before it.
    std::iota (values.begin(), values.end(), first);
    return values;
}

/** A task whose analysis keeps a copy of every window it is given. */
class RecordingTask : public AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
{
public:
    // Both values are only stored here. They reach the base class through prepareTask(), so they
    // take effect with prepareStream(), not at construction.
    RecordingTask (int windowToUse, int intervalToUse)
        : AudioUIBackgroundTask ("Recording Task"), window (windowToUse), interval (intervalToUse)
    {
    }

    juce::AudioBuffer<float> lastWindow;
    bool lastWindowWasCleared = false;
    // Counts from construction on, so a reset caused by preparation would show up as well.
    int resets = 0;

protected:
    void prepareTask (double, int, int& windowToAnalyse, int& millisecondsBetweenRuns) override
    {
        windowToAnalyse = window;

        // A negative interval leaves the argument as the caller set it, which is how a test
        // reaches the default interval.
        if (interval >= 0)
            millisecondsBetweenRuns = interval;
    }

    void resetTask() override { ++resets; }

    void runTask (const juce::AudioBuffer<float>& analysed) override
    {
        // Taken from the buffer passed in, before the copy. An empty window has no samples to
        // inspect, so this flag is the only sign that it arrived cleared.
        lastWindowWasCleared = analysed.hasBeenCleared();
        lastWindow.makeCopyOf (analysed);
    }

private:
    int window, interval;
};

/** A two-channel block: channel 0 counts up from `first`, channel 1 is its negative. */
juce::AudioBuffer<float> makeCountingBlock (int numSamples, float first)
{
    // The constructor does not clear the samples, so the loop has to set both channels in full.
    // Opposite signs make swapped or mixed channels visible.
    juce::AudioBuffer<float> block (2, numSamples);
    const auto values = countingSamples (numSamples, first);

    for (int i = 0; i < numSamples; ++i)
    {
        block.setSample (0, i, values[static_cast<size_t> (i)]);
        block.setSample (1, i, -values[static_cast<size_t> (i)]);
    }

    return block;
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    // Pointers do not convert to float, so the braces select the iterator-range constructor and
    // copy the whole channel instead of making a two-element list.
    return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples() };
}
} // namespace

//==============================================================================
struct RingWriteCase
{
    const char* name;
    int ringSize;
    int alreadyWritten; // samples written before the block under test
    int blockLength;
    // Equals (alreadyWritten + blockLength) mod ringSize, so a write that ends exactly at the
    // ring's end gives 0 and not ringSize.
    int expectedWriteIndex;
};

class DoubleBufferWrite : public ::testing::TestWithParam<RingWriteCase>
{
};

TEST_P (DoubleBufferWrite, KeepsEveryRingPositionAndItsMirror)
{
    const auto& c = GetParam();
    DoubleBuffer ring;
    ring.allocate (c.ringSize);

    const auto before = countingSamples (c.alreadyWritten, 1.0f);
    // Continues the count of the first write, so sample n of the joined stream has the value n +
    // 1.
    const auto block = countingSamples (c.blockLength, 1.0f + static_cast<float> (c.alreadyWritten));
    ring.write (before.data(), c.alreadyWritten);
    // In the "Empty" case the length is 0 and data() may be null, so the write must not touch the
    // pointer then.
    ring.write (block.data(), c.blockLength);

    EXPECT_EQ (ring.getWriteIndex(), c.expectedWriteIndex);

    // Sample n of the whole stream (counting from 0) belongs at ring position n mod S;
    // the latest sample for a position wins. Positions never written stay silent.
    const auto total = c.alreadyWritten + c.blockLength;
    std::vector<float> expected (static_cast<size_t> (c.ringSize), 0.0f);
    // Later samples overwrite earlier ones. With 5 + 50 samples in a ring of 16, only the values
    // 40 to 55 survive: 40 lands at position 7 and 55 at position 6.
    for (int n = 0; n < total; ++n)
        expected[static_cast<size_t> (n % c.ringSize)] = static_cast<float> (n + 1);

    for (int k = 0; k < c.ringSize; ++k)
    {
        EXPECT_EQ (ring.storedSample (k), expected[static_cast<size_t> (k)]) << "position " << k;
        EXPECT_EQ (ring.storedSample (k + c.ringSize), expected[static_cast<size_t> (k)]) << "mirror of position " << k;
    }
}

// The write index follows from the sums: 12 + 7 = 19 wraps to 3, 9 + 7 = 16 wraps to 0, and 5 + 50
// = 55 wraps to 7. A full ring of 16 brings the index back to its start, 5.
INSTANTIATE_TEST_SUITE_P (
    Cases, DoubleBufferWrite,
    ::testing::Values (RingWriteCase { "NoWrap", 16, 3, 7, 10 },
                       RingWriteCase { "Wrap", 16, 12, 7, 3 },
                       RingWriteCase { "EndsExactlyAtTheRingEnd", 16, 9, 7, 0 },
                       RingWriteCase { "FullRingFromTheMiddle", 16, 5, 16, 5 },
                       RingWriteCase { "LongerThanTheRing", 16, 5, 3 * 16 + 2, 7 },
                       RingWriteCase { "Empty", 16, 4, 0, 4 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (DoubleBuffer, AnEmptyRingIgnoresWrites)
{
    DoubleBuffer ring;
    const auto block = countingSamples (8, 1.0f);
    // The ring was never allocated, so its size is 0 and wrapping an index by that size would
    // divide by zero.
    ring.write (block.data(), 8);
    EXPECT_EQ (ring.size(), 0);
    EXPECT_EQ (ring.getWriteIndex(), 0);
}

//==============================================================================
TEST (AudioUIBackgroundTask, PreparationSizesRingsFromTheLargerOfWindowAndBlock)
{
    struct Case
    {
        int window, block, expectedRing;
    };

    // A ring holds twice the larger length: 2 * 960 = 1920, 2 * 512 = 1024, and 0 when both are 0.
    for (const auto& c : { Case { 960, 512, 1920 }, Case { 100, 512, 1024 }, Case { 0, 0, 0 } })
    {
        RecordingTask task (c.window, 4);
        task.prepareStream (48000.0, c.block, 3);

        // Must be an ASSERT, because the loop below indexes the rings.
        ASSERT_EQ (task.getNumRings(), 3);
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_EQ (task.getRing (channel).size(), c.expectedRing) << "window " << c.window << ", block " << c.block;
            EXPECT_EQ (task.getRing (channel).getWriteIndex(), 0);
        }

        EXPECT_EQ (task.getWindowLength(), c.window);
        EXPECT_TRUE (task.isPrepared());
        EXPECT_FALSE (task.isAttached()) << "nobody asked for the analysis";
    }
}

TEST (AudioUIBackgroundTask, AnIntervalLeftNegativeBecomesTheRingDuration)
{
    RecordingTask leavesItNegative (960, -1);
    leavesItNegative.prepareStream (48000.0, 512, 2);
    ASSERT_EQ (leavesItNegative.getRing (0).size(), 1920);
    // 1920 samples at 48000 Hz last 40 ms.
    EXPECT_EQ (leavesItNegative.getIntervalMs(), 40);

    RecordingTask choosesItsOwn (960, 4);
    choosesItsOwn.prepareStream (48000.0, 512, 2);
    EXPECT_EQ (choosesItsOwn.getIntervalMs(), 4);
    EXPECT_EQ (choosesItsOwn.runTaskOnBackgroundThread(), 4) << "a pass asks to be called again after the interval";
}

TEST (AudioUIBackgroundTask, PushBlockWritesEveryChannelAndPublishesRingZerosPosition)
{
    RecordingTask task (4, 4);
    task.prepareStream (48000.0, 3, 2); // rings of 8
    ASSERT_EQ (task.getRing (0).size(), 8);

    const int blockLengths[] = { 3, 3, 2, 3 };
    // The third block ends exactly at the end of the ring of 8, so the position becomes 0. The
    // fourth then starts overwriting the oldest samples.
    const int expectedPositions[] = { 3, 6, 0, 3 };
    float next = 1.0f;

    for (size_t b = 0; b < std::size (blockLengths); ++b)
    {
        task.pushBlock (makeCountingBlock (blockLengths[b], next));
        next += static_cast<float> (blockLengths[b]);

        EXPECT_EQ (task.getPublishedPosition(), expectedPositions[b]) << "after block " << b;
        EXPECT_EQ (task.getRing (1).getWriteIndex(), expectedPositions[b]);
    }

    // The last block (9, 10, 11) went to positions 0..2 of both rings.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (task.getRing (0).storedSample (k), 9.0f + static_cast<float> (k));
        // Index k + 8 is the mirror half, so this covers the second channel and its mirror
        // together.
        EXPECT_EQ (task.getRing (1).storedSample (k + 8), -(9.0f + static_cast<float> (k)));
    }
}

TEST (AudioUIBackgroundTask, PushBlockOutsideTheDesignDoesNoHarm)
{
    RecordingTask unprepared (4, 4);
    // With no rings there is nowhere to write, and the position has to stay at 0.
    unprepared.pushBlock (makeCountingBlock (5, 1.0f));
    EXPECT_EQ (unprepared.getPublishedPosition(), 0);

    // More channels than rings: the extra channel is ignored.
    RecordingTask mono (4, 4);
    mono.prepareStream (48000.0, 3, 1);
    // The block is longer than the 3 samples announced, but 5 still fit into the ring of 8.
    mono.pushBlock (makeCountingBlock (5, 1.0f));
    EXPECT_EQ (mono.getPublishedPosition(), 5);
    EXPECT_EQ (mono.getRing (0).storedSample (4), 5.0f);

    // A block longer than the ring keeps its most recent samples and publishes once.
    RecordingTask stereo (4, 4);
    stereo.prepareStream (48000.0, 3, 2);
    // 25 samples wrap to position 1 (25 mod 8). The window of 4 that ends there is 22 to 25, which
    // also spans the ring's end.
    stereo.pushBlock (makeCountingBlock (8 * 3 + 1, 1.0f));
    EXPECT_EQ (stereo.getPublishedPosition(), 1);
    stereo.runTaskOnBackgroundThread();
    EXPECT_EQ (channelOf (stereo.lastWindow, 0), (std::vector<float> { 22.0f, 23.0f, 24.0f, 25.0f }));
}

TEST (AudioUIBackgroundTask, APassReadsTheMostRecentWindowAcrossTheMirror)
{
    RecordingTask task (4, 4);
    task.prepareStream (48000.0, 3, 2); // rings of 8

    // Ten samples leave the write position at 2: the window 7, 8, 9, 10 starts at
    // storage index 6 and runs on into the mirror half.
    task.pushBlock (makeCountingBlock (3, 1.0f));
    task.pushBlock (makeCountingBlock (3, 4.0f));
    task.pushBlock (makeCountingBlock (3, 7.0f));
    task.pushBlock (makeCountingBlock (1, 10.0f));
    ASSERT_EQ (task.getPublishedPosition(), 2);

    task.runTaskOnBackgroundThread();

    ASSERT_EQ (task.lastWindow.getNumChannels(), 2);
    EXPECT_EQ (channelOf (task.lastWindow, 0), (std::vector<float> { 7.0f, 8.0f, 9.0f, 10.0f }));
    EXPECT_EQ (channelOf (task.lastWindow, 1), (std::vector<float> { -7.0f, -8.0f, -9.0f, -10.0f }));
}

TEST (AudioUIBackgroundTask, TheFirstPassAfterResetReadsSilence)
{
    RecordingTask task (4, 4);
    task.prepareStream (48000.0, 3, 2);
    task.pushBlock (makeCountingBlock (3, 1.0f));
    task.pushBlock (makeCountingBlock (3, 4.0f));

    // Moving the index back is not enough: a pass at position 0 reads ring positions 4 to 7, where
    // 5 and 6 were stored, so the samples must be wiped too.
    task.resetStream();

    EXPECT_EQ (task.resets, 1);
    EXPECT_EQ (task.getPublishedPosition(), 0);
    EXPECT_EQ (task.getRing (0).getWriteIndex(), 0);

    task.runTaskOnBackgroundThread();
    ASSERT_EQ (task.lastWindow.getNumSamples(), 4);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (channelOf (task.lastWindow, channel), std::vector<float> (4, 0.0f));

    // After the reset the history starts again at ring position 0.
    task.pushBlock (makeCountingBlock (2, 1.0f));
    // The position is now 2, so the window covers ring positions 6, 7, 0 and 1: two silent
    // samples, then 1 and 2.
    task.runTaskOnBackgroundThread();
    EXPECT_EQ (channelOf (task.lastWindow, 0), (std::vector<float> { 0.0f, 0.0f, 1.0f, 2.0f }));
}

TEST (AudioUIBackgroundTask, AnEmptyWindowArrivesClearedAndEmpty)
{
    RecordingTask task (0, 4);
    // The block length alone sizes these rings (2 * 3 = 6), so there is stored audio although the
    // window is empty.
    task.prepareStream (48000.0, 3, 2);
    task.pushBlock (makeCountingBlock (3, 1.0f));

    task.runTaskOnBackgroundThread();

    EXPECT_EQ (task.lastWindow.getNumSamples(), 0);
    EXPECT_TRUE (task.lastWindowWasCleared);
}
