/*
 * Runs the real processor and an independent model on the same signal and requires their outputs
 * to agree within a small tolerance, or exactly where the result must be the input itself.
 * ReferenceChain supplies the model, and NeuralReference installs the networks as its neural
 * stage. Ramps, envelopes and filter states carry over from block to block, so both sides must get
 * the same settings and the same blocks in the same order. Further tests cover channel layouts,
 * empty and oversized blocks, the initial fade and the power switch.
 */
#include "ProcessorFixture.h"
#include "NeuralReference.h"
#include "ReferenceChain.h"

#include <plugin/Parameters.h>

#include <gtest/gtest.h>

#include <pthread.h>

using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;
// 10 ms at 48 kHz. The reference's gain ramps last 0.05 s, which is 2400 samples or five of these
// blocks; the block counts in the tests below rest on that.
constexpr int blockSize = 480;

// Brings the processor to the settings the reference receives directly in process(). The power
// switch is not part of Settings and keeps its value.
void applySettings (juce::AudioProcessor& processor, const ReferenceChain::Settings& settings)
{
    setParameter (processor, ParameterIds::preDrive, settings.preDriveDb);
    setParameter (processor, ParameterIds::postGain, settings.postGainDb);
    setParameter (processor, ParameterIds::mix, settings.mixPercent);
    setParameter (processor, ParameterIds::driveType, static_cast<float> (settings.driveType));
}

float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float largest = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            largest = std::max (largest, std::abs (a[c][i] - b[c][i]) / (1.0f + std::abs (b[c][i])));
    return largest;
}

struct ChainCase
{
    const char* name;
    ReferenceChain::Settings first;
    ReferenceChain::Settings second; // applied halfway, so ramps between targets are covered too
    bool compresses; // the compressor acts in both halves, so its ballistics show in the output

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // the raw bytes of the struct.
    friend void PrintTo (const ChainCase& chainCase, std::ostream* stream) { *stream << chainCase.name; }
};

class SignalChainMatchesReference : public ::testing::TestWithParam<std::tuple<ChainCase, double>>
{
};
} // namespace

// Feeds twelve blocks to both chains and compares after each one. The settings change after the
// sixth block without a reset, so the second half starts from the gains and envelopes that the
// first half left.
TEST_P (SignalChainMatchesReference, BlockByBlock)
{
    const auto& [chainCase, rate] = GetParam();
    auto processor = makePreparedProcessor (rate, blockSize);
    ReferenceChain reference (rate, 2);
    NeuralReference neural;
    // The installed stage keeps a pointer to neural, so neural must stay alive for as long as
    // reference.process() is called.
    neural.install (reference);

    const auto signal = makeSignal (2, blockSize * 12, rate);

    for (int b = 0; b < 12; ++b)
    {
        // At 96 kHz a ramp takes 4800 samples but six blocks hold only 2880, so there the change
        // also arrives in the middle of a ramp.
        const auto& settings = b < 6 ? chainCase.first : chainCase.second;
        applySettings (*processor, settings);

        // The lowest gain is kept across blocks, so it is reset at blocks 0 and 6. The checks at
        // blocks 5 and 11 then speak for their own half only.
        if (b % 6 == 0)
            reference.lowestCompressorGain = 1.0f;

        // Both sides work in place, so each needs its own copy of the input.
        auto actual = slice (signal, b * blockSize, blockSize);
        auto expected = actual;
        processBlock (*processor, actual);
        reference.process (expected, settings);

        // Fatal, because an error in carried state would repeat in the following blocks and hide
        // where it began.
        ASSERT_LT (largestDifference (actual, expected), 2.0e-5f) << chainCase.name << " at " << rate << " Hz, block " << b;

        if (chainCase.compresses && b % 6 == 5)
        {
            // Guards the case itself: a gain below 0.5 is more than 6 dB of reduction. Without it,
            // a case meant to test the compressor could pass while the compressor stays idle.
            ASSERT_LT (reference.lowestCompressorGain, 0.5f) << chainCase.name << ": the compressor must act in block " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Settings, SignalChainMatchesReference,
    ::testing::Combine (
        ::testing::Values (
            ChainCase { "defaults", { -36.0f, 0.0f, 100.0f, 1 }, { -36.0f, 0.0f, 100.0f, 1 }, false },
            ChainCase { "drive type 6, hot drive", { -15.0f, 0.0f, 100.0f, 6 }, { -15.0f, -6.0f, 100.0f, 6 }, true },
            ChainCase { "bottom of drive, half mix", { -48.0f, 3.5f, 50.0f, 2 }, { -30.0f, 3.5f, 20.0f, 3 }, false },
            ChainCase { "types 4 and 5", { -24.0f, 12.0f, 75.0f, 4 }, { -20.0f, -24.0f, 100.0f, 5 }, false },
            // The first three rows of the drive-type table with the compressor working: at
            // the top of the pre-drive the threshold is -49 dBFS, far below the signal.
            ChainCase { "type 1 compressing", { -15.0f, 0.0f, 100.0f, 1 }, { -16.0f, -3.0f, 90.0f, 1 }, true },
            ChainCase { "type 2 compressing", { -15.0f, 0.0f, 100.0f, 2 }, { -17.0f, 2.0f, 100.0f, 2 }, true },
            ChainCase { "type 3 compressing", { -15.0f, 0.0f, 100.0f, 3 }, { -18.0f, -1.0f, 80.0f, 3 }, true }),
        // High-pass coefficients, compressor ballistics and ramp lengths all follow the rate.
        ::testing::Values (44100.0, 48000.0, 96000.0)),
    [] (const auto& testCase)
    {
        // Combine varies its last list fastest, so the index divided by the number of rates gives
        // the case: index 4 is case 1 at 48000 Hz, named case1_48000Hz. The divisor must follow
        // the number of rates. The case's own name cannot serve, because test names may not
        // contain spaces or commas.
        return "case" + std::to_string (testCase.index / 3) + "_" + std::to_string (static_cast<int> (std::get<1> (testCase.param))) + "Hz";
    });

// A host may announce a huge block and run its audio thread on a small stack. No stage
// may put the block's length on the stack, and the pieces must join without a seam.
TEST (SignalChain, AHugeAnnouncedBlockRunsOnASmallStackAndMatchesTheReference)
{
    // One channel of this block takes 4 MiB as floats, sixteen times the whole stack allowed
    // below, so a stage that kept it on the stack would overflow.
    constexpr int announced = 1 << 20;
    constexpr std::size_t stackBytes = 256 * 1024;

    auto processor = makePreparedProcessor (sampleRate, announced);
    setParameter (*processor, ParameterIds::preDrive, -15.0f); // compressing, so the envelope carries across pieces
    setParameter (*processor, ParameterIds::driveType, 3.0f);

    const auto signal = makeSignal (2, announced, sampleRate);
    auto actual = signal;

    // A lambda without captures is needed to convert to the function pointer that pthread_create
    // takes, so the processor and the block travel through its void pointer.
    struct Job
    {
        VeltoAudioProcessor* processor;
        std::vector<std::vector<float>>* block;
    } job { processor.get(), &actual };

    pthread_attr_t attributes;
    ASSERT_EQ (pthread_attr_init (&attributes), 0);
    ASSERT_EQ (pthread_attr_setstacksize (&attributes, stackBytes), 0);
    pthread_t thread;
    ASSERT_EQ (pthread_create (&thread, &attributes, [] (void* argument) -> void*
                               {
                                   auto* work = static_cast<Job*> (argument);
                                   processBlock (*work->processor, *work->block);
                                   return nullptr;
                               }, &job), 0);
    // The job and the block live on this thread's stack, so the join must come before they are
    // read again or go out of scope.
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);

    ReferenceChain reference (sampleRate, 2);
    NeuralReference neural;
    neural.install (reference);
    auto expected = signal;
    // The model takes the block in a single pass, with no pieces to join. Post gain 0 and mix 100
    // match the values the processor was left at.
    reference.process (expected, { -15.0f, 0.0f, 100.0f, 3 });

    // Checked separately because std::max (largest, NaN) returns largest, so a NaN sample would
    // not show in largestDifference.
    for (const auto& channel : actual)
        for (auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));

    EXPECT_LT (largestDifference (actual, expected), 2.0e-5f);
}

// In the reference, a mono signal passes the first network but no high-pass, which needs at least
// two channels. With three channels the first two get both stages, and the third has a silent wet
// path; at the default mix of 100 percent it therefore comes out silent.
TEST (SignalChain, MonoAndWiderLayoutsFollowTheChannelRules)
{
    struct LayoutCase
    {
        juce::AudioChannelSet layout;
        int channels;
    };

    for (const auto& layoutCase : { LayoutCase { juce::AudioChannelSet::mono(), 1 },
                                    LayoutCase { juce::AudioChannelSet::createLCR(), 3 } })
    {
        auto processor = makePreparedProcessor (sampleRate, blockSize, layoutCase.layout, layoutCase.layout);
        ReferenceChain reference (sampleRate, layoutCase.channels);
        NeuralReference neural;
        neural.install (reference);
        const auto signal = makeSignal (layoutCase.channels, blockSize * 4, sampleRate);

        for (int b = 0; b < 4; ++b)
        {
            auto actual = slice (signal, b * blockSize, blockSize);
            auto expected = actual;
            processBlock (*processor, actual);
            // Empty braces give the Settings defaults, which the untouched processor is expected
            // to start with.
            reference.process (expected, {});
            ASSERT_LT (largestDifference (actual, expected), 2.0e-5f) << layoutCase.channels << " channels, block " << b;
        }
    }
}

TEST (SignalChain, ChannelsBeyondTheInputArriveCleared)
{
    auto processor = makePreparedProcessor (sampleRate, blockSize, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    // With the wet path at 0, the first channel must end up as the plain input, which allows an
    // exact comparison at the end.
    setParameter (*processor, ParameterIds::mix, 0.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < 10; ++b)
    {
        // Filled again for each block, since processing overwrites the buffer in place.
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, 0.25f);
            buffer.setSample (1, i, 0.9f); // garbage left in the output-only channel by the host
        }
        processor->processBlock (buffer, midi);
    }

    EXPECT_EQ (buffer.getMagnitude (1, 0, blockSize), 0.0f);
    // Ten blocks are 4800 samples, twice the ramp length, so the dry gain has reached exactly 1 by
    // the last one.
    EXPECT_EQ (buffer.getSample (0, blockSize - 1), 0.25f);
}

TEST (SignalChain, MixZeroReturnsTheInputExactlyOnceTheRampsHaveRun)
{
    auto processor = makePreparedProcessor (sampleRate, blockSize);
    setParameter (*processor, ParameterIds::mix, 0.0f);
    const auto signal = makeSignal (2, blockSize * 10, sampleRate);

    for (int b = 0; b < 10; ++b)
    {
        auto block = slice (signal, b * blockSize, blockSize);
        processBlock (*processor, block);

        if (b >= 5) // 0.05 s of ramps is 2400 samples: five blocks
        {
            ASSERT_EQ (block, slice (signal, b * blockSize, blockSize)) << "block " << b;
        }
    }
}

// The mix is 0 so that the output is the input times the dry gain, which makes the fade directly
// visible in the samples.
TEST (SignalChain, OnlyTheFirstPreparationFadesIn)
{
    auto processor = makePreparedProcessor (sampleRate, blockSize);
    setParameter (*processor, ParameterIds::mix, 0.0f);
    const auto signal = makeSignal (2, blockSize, sampleRate);

    auto first = signal;
    processBlock (*processor, first);
    // The gain moves before each sample is written, so sample 1 has taken two of the 2400 steps
    // and carries a gain of 2 / 2400.
    EXPECT_NEAR (first[0][1], signal[0][1] * 2.0f / 2400.0f, 1.0e-7f) << "the dry gain starts its ramp from 0";

    // With the first block this makes seven blocks or 3360 samples, past the end of the ramp.
    for (int b = 0; b < 6; ++b)
    {
        auto settle = signal;
        processBlock (*processor, settle);
    }

    processor->prepareToPlay (sampleRate, blockSize);
    auto afterSecondPreparation = signal;
    processBlock (*processor, afterSecondPreparation);
    // Exact equality over the whole block: a second fade would already scale its first sample.
    EXPECT_EQ (afterSecondPreparation, signal);
}

TEST (SignalChain, OfflineTheFirstBlockStartsAtItsTargets)
{
    // A host rendering offline (or applying the effect to a selection) keeps the first
    // 50 ms: every gain of the first block, dry and wet alike, is at its target from the
    // first sample.
    const ReferenceChain::Settings cases[] = {
        { -36.0f, 0.0f, 0.0f, 1 },
        { -30.0f, 4.5f, 100.0f, 2 },
        { -20.0f, -6.0f, 40.0f, 6 },
    };

    // A block of no samples before it (an LV2 host's run that brings only events) does not
    // take the first block's place.
    for (const auto emptyBlockFirst : { false, true })
        for (const auto& settings : cases)
        {
            SCOPED_TRACE ("mix " + std::to_string (settings.mixPercent) + ", drive type " + std::to_string (settings.driveType)
                          + (emptyBlockFirst ? ", after an empty block" : ""));
            auto processor = makePreparedProcessor (sampleRate, blockSize);
            applySettings (*processor, settings);

            // Sent while the processor is still in real-time mode, so neither the empty block nor
            // the mode at preparation may settle how the first real block starts.
            if (emptyBlockFirst)
            {
                juce::AudioBuffer<float> empty (2, 0);
                juce::MidiBuffer midi;
                processor->processBlock (empty, midi);
            }

            processor->setNonRealtime (true);

            ReferenceChain reference (sampleRate, 2);
            NeuralReference neural;
            neural.install (reference);
            // process() sets the same targets again, but a ramp ignores a target it already has,
            // so the gains stay put from the first sample.
            reference.startAtTargets (settings);

            const auto signal = makeSignal (2, blockSize, sampleRate);
            auto actual = signal;
            auto expected = signal;
            processBlock (*processor, actual);
            reference.process (expected, settings);
            EXPECT_LT (largestDifference (actual, expected), 2.0e-5f);

            if (settings.mixPercent == 0.0f)
            {
                EXPECT_EQ (actual, signal) << "a dry mix is the input itself";
            }
        }
}

// Two processors get the same signal, and one also gets an empty block before each real one. The
// three blocks make 1440 samples, inside the 2400-sample ramp, so a ramp moved by an empty block
// would change the output.
TEST (SignalChain, ZeroLengthBlockAdvancesNoRampAndWritesNothing)
{
    auto withEmptyBlocks = makePreparedProcessor (sampleRate, blockSize);
    auto without = makePreparedProcessor (sampleRate, blockSize);
    const auto signal = makeSignal (2, blockSize * 3, sampleRate);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    for (int b = 0; b < 3; ++b)
    {
        withEmptyBlocks->processBlock (empty, midi);

        auto a = slice (signal, b * blockSize, blockSize);
        auto b2 = a;
        processBlock (*withEmptyBlocks, a);
        processBlock (*without, b2);
        ASSERT_EQ (a, b2);
    }
}

TEST (SignalChain, BlocksLongerThanPreparedAreProcessedWhole)
{
    auto processor = makePreparedProcessor (sampleRate, 256);
    ReferenceChain reference (sampleRate, 2);
    NeuralReference neural;
    neural.install (reference);
    const auto signal = makeSignal (2, 5000, sampleRate);

    // The blocks are 1000, 2000 and 2970 samples long, none a multiple of the prepared 256, so
    // each ends in a shorter piece. The last one runs to sample 5000, the end of the signal.
    for (int start : { 0, 1000, 2030 })
    {
        const auto length = start == 2030 ? 2970 : 1000 + start;
        auto actual = slice (signal, start, length);
        auto expected = actual;
        processBlock (*processor, actual);
        reference.process (expected, {});
        ASSERT_LT (largestDifference (actual, expected), 2.0e-5f) << "block from " << start;
    }
}

// The power goes off at block 10 and on again at block 20, while a second processor runs through
// without a break. Each change gets six blocks, or 60 ms, to settle before the output must match
// exactly: first the input, then the uninterrupted chain.
TEST (PowerSwitch, BypassCrossfadesWithoutClicksAndResumesWithFreshState)
{
    auto switched = makePreparedProcessor (sampleRate, blockSize);
    auto alwaysOn = makePreparedProcessor (sampleRate, blockSize);
    const auto blocks = 30;
    const auto signal = makeSignal (2, blockSize * blocks, sampleRate, 0.3f);

    auto largestStep = [] (const std::vector<float>& samples, size_t from, size_t to)
    {
        float largest = 0.0f;
        // Starts at 1 at the earliest, because each sample is compared with the one before it.
        for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
        return largest;
    };

    std::vector<float> switchedOut, processedOut;

    for (int b = 0; b < blocks; ++b)
    {
        if (b == 10)
            setParameter (*switched, ParameterIds::power, 0.0f);
        if (b == 20)
            setParameter (*switched, ParameterIds::power, 1.0f);

        auto a = slice (signal, b * blockSize, blockSize);
        // Here this is the buffer for the processor that stays on, not the ReferenceChain model.
        auto reference = a;
        processBlock (*switched, a);
        processBlock (*alwaysOn, reference);

        if (b >= 16 && b < 20)
        {
            ASSERT_EQ (a, slice (signal, b * blockSize, blockSize)) << "fully off passes the input untouched, block " << b;
        }
        if (b >= 26)
        {
            ASSERT_EQ (a, reference) << "back on, the output is what an uninterrupted chain gives, block " << b;
        }

        switchedOut.insert (switchedOut.end(), a[0].begin(), a[0].end());
        processedOut.insert (processedOut.end(), reference[0].begin(), reference[0].end());
    }

    // A click is a jump larger than the signals make by themselves. The limit is the larger of the
    // steps in the processed output and in the raw input, plus 5 percent: steps of 0.02 would
    // allow 0.021. Sample 4800 is the first after switching off, so the search leaves out the
    // initial fade but includes the jump into that sample and both transitions.
    const auto ownSteps = std::max (largestStep (processedOut, 4800, processedOut.size()), largestStep (signal[0], 0, signal[0].size()));
    EXPECT_LE (largestStep (switchedOut, 4800, switchedOut.size()), ownSteps * 1.05f);
}
