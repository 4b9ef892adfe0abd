/*
 * Checks how meters of several processor instances start and stop analysis on one background
 * thread shared by the process. An analysis runs only when its task has been prepared and a meter
 * has asked for it, in either order. Here the real thread does the work, so the tests store a
 * marker in the reading and watch whether a pass replaces it.
 */
#include "../plugin/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace testing_support;

namespace
{
using Task = GainReductionMeter::BackgroundTask;
constexpr float notAnalysed = 1000.0f; // no pass ever stores this reading

/** Waits (a bounded time) for a pass of the task: the pass overwrites the marker. */
bool analysisRuns (Task& task)
{
    task.gainReductionDb = notAnalysed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    // Returns as soon as a pass is seen. The long limit only matters on a slow machine or when the
    // analysis does not run.
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (task.gainReductionDb.load() != notAnalysed)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

/** Gives the task many interval lengths to run in; true if it did. */
bool analysisRunsWithin100ms (Task& task)
{
    task.gainReductionDb = notAnalysed;
    // At an interval of 4 ms, this gives about 25 chances for a pass that should no longer happen.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    return task.gainReductionDb.load() != notAnalysed;
}

std::unique_ptr<GainReductionMeter> openMeter (VeltoAudioProcessor& processor)
{
    // An empty picture is enough, because the meter requests the analysis with or without one.
    return std::make_unique<GainReductionMeter> (processor.meterTask, juce::Image());
}

juce::TimeSliceThread& sharedThreadOf (VeltoAudioProcessor& processor)
{
    return processor.meterTask.getSharedThread();
}
} // namespace

TEST (MeterAttachment, TwoInstancesShareOneThreadThatStopsWithTheLastMeter)
{
    auto first = makePreparedProcessor (48000.0, 256);
    auto second = makePreparedProcessor (44100.0, 512);
    auto& thread = sharedThreadOf (*first);

    ASSERT_EQ (&thread, &sharedThreadOf (*second)) << "one thread for the whole process";
    EXPECT_EQ (thread.getThreadName(), "Audio UI Background Thread");
    // The thread belongs to the whole process, so a task left attached by an earlier test would
    // fail here too.
    EXPECT_FALSE (thread.isThreadRunning()) << "no meter is open yet";

    auto firstMeter = openMeter (*first);
    auto secondMeter = openMeter (*second);

    EXPECT_TRUE (thread.isThreadRunning());
    EXPECT_EQ (thread.getNumClients(), 2);
    EXPECT_TRUE (analysisRuns (first->meterTask));
    EXPECT_TRUE (analysisRuns (second->meterTask));

    firstMeter.reset();

    EXPECT_FALSE (first->meterTask.isAttached());
    EXPECT_FALSE (analysisRunsWithin100ms (first->meterTask));
    EXPECT_TRUE (thread.isThreadRunning());
    EXPECT_TRUE (analysisRuns (second->meterTask)) << "the other instance's meter keeps running";

    secondMeter.reset();

    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_EQ (thread.getNumClients(), 0);
}

TEST (MeterAttachment, WithdrawingTwiceLeavesOtherInstancesAlone)
{
    auto first = makePreparedProcessor (48000.0, 256);
    auto second = makePreparedProcessor (48000.0, 256);
    auto secondMeter = openMeter (*second);

    {
        auto firstMeter = openMeter (*first);
        // Withdraws while the meter is still open. Together with the meter's closing and the call
        // below, one request is withdrawn three times, which must not count against the second
        // instance.
        first->meterTask.setShouldBeRunning (false);
    } // the meter withdraws once more as it closes

    first->meterTask.setShouldBeRunning (false);

    EXPECT_TRUE (sharedThreadOf (*second).isThreadRunning());
    EXPECT_TRUE (second->meterTask.isAttached());
    EXPECT_EQ (sharedThreadOf (*second).getNumClients(), 1);
    EXPECT_TRUE (analysisRuns (second->meterTask));
}

TEST (MeterAttachment, ARequestBeforePreparationStartsWithTheFirstPrepareToPlay)
{
    // Constructed directly, without makePreparedProcessor(), so the request arrives while the task
    // has no rings yet.
    VeltoAudioProcessor processor;
    auto meter = openMeter (processor);

    EXPECT_TRUE (processor.meterTask.isRunRequested());
    EXPECT_FALSE (processor.meterTask.isAttached());
    EXPECT_FALSE (sharedThreadOf (processor).isThreadRunning());

    processor.prepareToPlay (48000.0, 256);

    EXPECT_TRUE (processor.meterTask.isAttached());
    EXPECT_TRUE (sharedThreadOf (processor).isThreadRunning());
    EXPECT_TRUE (analysisRuns (processor.meterTask));
}

TEST (MeterAttachment, PreparingAgainWithAnOpenMeterResumesTheAnalysisFromSilence)
{
    auto processor = makePreparedProcessor (48000.0, 256);
    auto meter = openMeter (*processor);

    // 10240 samples are about 213 ms, far more than the 20 ms window.
    auto signal = makeSignal (2, 40 * 256, 48000.0);
    processBlock (*processor, signal);

    ASSERT_TRUE (analysisRuns (processor->meterTask));
    ASSERT_NE (processor->meterTask.gainReductionDb.load(), 0.0f) << "the programme is being measured";

    // No audio is processed after this call, so later passes can find only silence in the new
    // rings.
    processor->prepareToPlay (48000.0, 512);

    EXPECT_TRUE (processor->meterTask.isAttached());
    EXPECT_EQ (processor->meterTask.getRing (0).size(), 2 * 960);
    // The marker is stored again here, so the reading checked next comes from a pass made after
    // the second preparation.
    ASSERT_TRUE (analysisRuns (processor->meterTask));
    EXPECT_EQ (processor->meterTask.gainReductionDb.load(), 0.0f) << "the history and the detectors start from silence";
}
