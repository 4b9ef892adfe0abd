/*
 * Runs two equally set processors over the same signal and spoils the input of only one, for part
 * of one block and the whole of the next. The spoiled one must give finite output in every block
 * and later come back to the output of the other. Its meter reading must be finite at the end as
 * well.
 */
#include "ProcessorFixture.h"

#include <plugin/Parameters.h>

#include <gtest/gtest.h>

#include <limits>

using namespace testing_support;

namespace
{
bool allFinite (const std::vector<std::vector<float>>& block)
{
    for (const auto& channel : block)
        for (auto sample : channel)
            if (! std::isfinite (sample))
                return false;
    return true;
}

// Expects b to be at least as large as a. A NaN difference is not seen, because std::max then
// keeps the old value, so the test checks the damaged block with allFinite first.
float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float largest = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            largest = std::max (largest, std::abs (a[c][i] - b[c][i]));
    return largest;
}
} // namespace

TEST (HostileAudio, ABadBlockGivesFiniteOutputAndLeavesNoTraceInTheState)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    struct BadSample
    {
        const char* name;
        float value;
    };

    const BadSample cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+Inf", std::numeric_limits<float>::infinity() },
        { "-Inf", -std::numeric_limits<float>::infinity() },
        { "denormal", 1.0e-40f },
        { "+1e6", 1.0e6f },
        { "-1e6", -1.0e6f },
        { "largest float", std::numeric_limits<float>::max() },
    };

    // 80 blocks of 480 samples are 10 ms each, 0.8 s in all.
    const auto signal = makeSignal (2, blockSize * 80, sampleRate, 0.3f);

    for (const auto& badSample : cases)
        for (const auto driveType : { 1, 6 })
            for (const auto mix : { 100.0f, 40.0f })
            {
                SCOPED_TRACE (std::string (badSample.name) + ", drive type " + std::to_string (driveType) + ", mix " + std::to_string (mix));

                // New processors for every combination, so nothing left by one bad value reaches
                // the next case. A mix of 40 adds the dry path to the output, beside the
                // compressed one.
                auto hit = makePreparedProcessor (sampleRate, blockSize);
                auto clean = makePreparedProcessor (sampleRate, blockSize);
                for (auto* processor : { hit.get(), clean.get() })
                {
                    setParameter (*processor, ParameterIds::driveType, static_cast<float> (driveType));
                    setParameter (*processor, ParameterIds::mix, mix);
                }

                for (int b = 0; b < 80; ++b)
                {
                    auto damaged = slice (signal, b * blockSize, blockSize);
                    // Copied before the damage is written, so the reference stays as generated.
                    auto reference = damaged;

                    if (b == 10) // a burst of bad samples, then a whole bad block
                        for (int i = 100; i < 140; ++i)
                            damaged[0][static_cast<size_t> (i)] = damaged[1][static_cast<size_t> (i)] = badSample.value;
                    if (b == 11)
                        for (auto& channel : damaged)
                            std::fill (channel.begin(), channel.end(), badSample.value);

                    // Processing is in place: from here on both buffers hold output.
                    processBlock (*hit, damaged);
                    processBlock (*clean, reference);

                    ASSERT_TRUE (allFinite (damaged)) << "block " << b;

                    // Ordinary audio afterwards gives ordinary output: once the compressor's
                    // envelope has released, the damaged instance sounds like the clean one.
                    if (b >= 60)
                    {
                        // The bad block 11 ends at 120 ms and block 60 starts at 600 ms, which
                        // leaves 480 ms for the release.
                        ASSERT_LT (largestDifference (damaged, reference), 1.0e-3f) << "block " << b;
                    }
                }

                // The meter's analysis of the same feeds stays finite too.
                hit->meterTask.runTaskOnBackgroundThread();
                // The task was run directly on this thread, so its result is ready without waiting
                // for a background thread.
                EXPECT_TRUE (std::isfinite (hit->meterTask.gainReductionDb.load()));
            }
}
