// Whole processors created, prepared, run and destroyed on several threads at once, as hosts
// that load a session in parallel do, while instances made earlier keep running: every
// instance renders what one made alone renders, and what the instances share is freed with
// the last of them. Built once more under ThreadSanitizer, where an unsynchronised access to
// anything shared (the compiled networks, the preset folder, JUCE's singletons) fails the run.
#include "ProcessorFixture.h"

#include <korva/nn/SharedPiecewiseLinear.h>

#include <gtest/gtest.h>

#include <atomic>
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

TEST (ProcessorLifetimeConcurrency, InstancesMadeAndDestroyedOnManyThreadsRenderAsOneAloneAndFreeWhatTheyShare)
{
    constexpr int threads = 4, rounds = 6;
    const auto signal = makeSignal (2, blocks * blockSize, sampleRate);

    std::vector<std::vector<std::vector<float>>> expected;
    for (int driveType = 0; driveType < 6; ++driveType)
        expected.push_back (render (*makeInstance (driveType), signal));

    const auto formsAlone = korva::nn::livePiecewiseLinearForms();

    // An instance that lives through the whole test, running while the others come and go.
    auto resident = makeInstance (0);
    std::atomic<bool> stop { false };
    std::atomic<int> residentRuns { 0 };
    std::thread residentAudio ([&] {
        auto block = slice (signal, 0, blockSize);
        while (! stop)
        {
            processBlock (*resident, block);
            ++residentRuns;
        }
    });

    std::atomic<int> wrong { 0 }, made { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            // Each thread keeps its previous instance until the next is made, so creation on
            // one thread overlaps destruction on another.
            std::unique_ptr<VeltoAudioProcessor> previous;

            for (int round = 0; round < rounds; ++round)
            {
                const auto instance = t + round * threads;
                auto processor = makeInstance (instance);
                ++made;

                if (render (*processor, signal) != expected[static_cast<size_t> (driveTypeOf (instance) - 1)])
                    ++wrong;

                previous = std::move (processor);
            }
        });

    for (auto& worker : workers)
        worker.join();

    stop = true;
    residentAudio.join();

    EXPECT_EQ (made.load(), threads * rounds);
    EXPECT_EQ (wrong.load(), 0) << "instances made on other threads rendered differently";
    EXPECT_GT (residentRuns.load(), 0);

    resident.reset();
    EXPECT_EQ (korva::nn::livePiecewiseLinearForms(), formsAlone) << "what the instances shared outlived them";
}
