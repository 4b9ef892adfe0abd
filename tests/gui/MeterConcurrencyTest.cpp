#include "../plugin/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace testing_support;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int blockSize = 128;

bool isPlausibleReading (float db) { return std::isfinite (db) && db >= -100.0f && db <= 60.0f; }
} // namespace

// Audio keeps arriving on one thread while the shared background thread analyses it,
// a second thread switches one instance's analysis on and off, and the message thread
// opens, paints and closes meters of the other instance. Built once more under
// ThreadSanitizer, where any unsynchronised access fails the run.
TEST (MeterConcurrency, PushingAnalysingAndOpeningMetersAtOnce)
{
    auto toggled = makePreparedProcessor (48000.0, blockSize);
    auto metered = makePreparedProcessor (48000.0, blockSize);
    auto& thread = toggled->meterTask.getSharedThread();

    const auto signal = makeSignal (2, 48000, 48000.0);
    std::atomic<bool> stop { false };
    std::atomic<int> blocksPushed { 0 }, toggles { 0 };
    std::atomic<bool> readingsPlausible { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int readPosition = 0;

        while (! stop)
        {
            for (auto* processor : { toggled.get(), metered.get() })
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, signal[static_cast<size_t> (c)].data() + readPosition, blockSize);

                processor->processBlock (buffer, midi);
            }

            readPosition = (readPosition + blockSize) % (48000 - blockSize);
            ++blocksPushed;

            // Leaves the other threads some room on a small machine, as a real-time host would.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::thread toggler ([&] {
        bool run = true;

        while (! stop)
        {
            toggled->meterTask.setShouldBeRunning (run);
            run = ! run;
            ++toggles;

            if (! isPlausibleReading (toggled->meterTask.gainReductionDb.load()))
                readingsPlausible = false;

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        toggled->meterTask.setShouldBeRunning (false);
    });

    int metersOpened = 0;

    // About a second and a half; longer only while a loaded machine has not yet let
    // every thread take its turn often enough, and never past the last deadline.
    const auto start = Clock::now();
    const auto enoughDone = [&] { return metersOpened >= 20 && blocksPushed >= 20 && toggles >= 20; };

    while ((Clock::now() < start + std::chrono::milliseconds (1500) || ! enoughDone())
           && Clock::now() < start + std::chrono::seconds (20))
    {
        // No picture: the drawing is tested elsewhere, the reading and smoothing still run.
        GainReductionMeter meter (metered->meterTask, juce::Image());
        ++metersOpened;

        juce::Image canvas (juce::Image::ARGB, GainReductionMeter::frameWidth, GainReductionMeter::frameHeight, true);
        for (int paint = 0; paint < 3; ++paint)
        {
            juce::Graphics g (canvas);
            meter.paint (g);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        EXPECT_TRUE (isPlausibleReading (metered->meterTask.gainReductionDb.load()));
    }

    stop = true;
    audio.join();
    toggler.join();

    EXPECT_TRUE (enoughDone()) << metersOpened << " meters, " << blocksPushed << " blocks, " << toggles << " toggles";
    EXPECT_TRUE (readingsPlausible.load());

    // Every request is withdrawn: the shared thread has stopped and holds no client.
    EXPECT_EQ (thread.getNumClients(), 0);
    EXPECT_FALSE (thread.isThreadRunning());

    // And the machinery still works afterwards: a new request starts the thread again.
    {
        GainReductionMeter meter (toggled->meterTask, juce::Image());
        EXPECT_TRUE (thread.isThreadRunning());
        EXPECT_TRUE (toggled->meterTask.isAttached());

        toggled->meterTask.gainReductionDb = 1000.0f;
        const auto waitUntil = Clock::now() + std::chrono::seconds (5);
        while (toggled->meterTask.gainReductionDb.load() == 1000.0f && Clock::now() < waitUntil)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        EXPECT_NE (toggled->meterTask.gainReductionDb.load(), 1000.0f);
    }

    EXPECT_FALSE (thread.isThreadRunning());
}
