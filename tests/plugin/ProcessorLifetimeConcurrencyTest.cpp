// Whole processors created, prepared, run and destroyed on several threads at once, as hosts
// that load a session in parallel do, while instances made earlier keep running: every
// instance renders what one made alone renders, and what the instances share is freed with
// the last of them. Built once more under ThreadSanitizer, where an unsynchronised access to
// anything shared (the compiled networks, the preset folder, JUCE's singletons) fails the run.
#include "ProcessorFixture.h"

#include <korva/nn/SharedPiecewiseLinear.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocks = 12;

/** The drive types run one after another, so each instance uses several shared networks. */
int driveTypeOf (int instance) { return 1 + instance % 6; }

std::vector<std::vector<float>> render (VeltoAudioProcessor& processor, const std::vector<std::vector<float>>& signal)
{
    std::vector<std::vector<float>> output (signal.size());

    for (int b = 0; b < blocks; ++b)
    {
        auto block = slice (signal, b * blockSize, blockSize);
        processBlock (processor, block);

        for (size_t channel = 0; channel < block.size(); ++channel)
            output[channel].insert (output[channel].end(), block[channel].begin(), block[channel].end());
    }

    return output;
}

std::unique_ptr<VeltoAudioProcessor> makeInstance (int instance)
{
    auto processor = makePreparedProcessor (sampleRate, blockSize);
    setParameter (*processor, "drivetype", static_cast<float> (driveTypeOf (instance)));
    setParameter (*processor, "predrive", -24.0f);
    return processor;
}
} // namespace

/** Holds threads until all of them have arrived, round after round. */
class RoundBarrier
{
public:
    explicit RoundBarrier (int threads) : expected (threads) {}

    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto round = completedRounds;

        if (++arrived == expected)
        {
            arrived = 0;
            ++completedRounds;
            allArrived.notify_all();
            return;
        }

        allArrived.wait (lock, [&] { return completedRounds != round; });
    }

private:
    std::mutex mutex;
    std::condition_variable allArrived;
    const int expected;
    int arrived = 0, completedRounds = 0;
};

TEST (ProcessorLifetimeConcurrency, InstancesMadeAndDestroyedOnManyThreadsRenderAsOneAloneAndFreeWhatTheyShare)
{
    constexpr int threads = 4, rounds = 6;
    const auto signal = makeSignal (2, blocks * blockSize, sampleRate);

    std::vector<std::vector<std::vector<float>>> expected;
    for (int driveType = 0; driveType < 6; ++driveType)
        expected.push_back (render (*makeInstance (driveType), signal));

    const auto formsAlone = korva::nn::livePiecewiseLinearForms();

    // Every round the threads make their instances at once and destroy them before the next
    // round: nothing is left between rounds, so each round builds the shared networks anew
    // while the other threads look them up. In the later rounds an instance made on yet
    // another thread keeps running through the creations and destructions.
    std::atomic<int> wrong { 0 }, made { 0 }, residentRuns { 0 };
    std::atomic<bool> stop { false };
    RoundBarrier barrier (threads + 1);
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (int round = 0; round < rounds; ++round)
            {
                barrier.arriveAndWait();
                const auto instance = t + round * threads;
                auto processor = makeInstance (instance);
                ++made;

                if (render (*processor, signal) != expected[static_cast<size_t> (driveTypeOf (instance) - 1)])
                    ++wrong;

                processor.reset();
                barrier.arriveAndWait();
            }
        });

    std::thread residentAudio;

    for (int round = 0; round < rounds; ++round)
    {
        if (round == rounds / 2)
            residentAudio = std::thread ([&] {
                auto resident = makeInstance (0);
                auto block = slice (signal, 0, blockSize);

                while (! stop)
                {
                    processBlock (*resident, block);
                    ++residentRuns;
                }
            });

        barrier.arriveAndWait();
        barrier.arriveAndWait();
    }

    for (auto& worker : workers)
        worker.join();

    stop = true;
    residentAudio.join();

    EXPECT_EQ (made.load(), threads * rounds);
    EXPECT_EQ (wrong.load(), 0) << "instances made on other threads rendered differently";
    EXPECT_GT (residentRuns.load(), 0);
    EXPECT_EQ (korva::nn::livePiecewiseLinearForms(), formsAlone) << "what the instances shared outlived them";
}
