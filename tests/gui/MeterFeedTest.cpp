/*
 * Plays known signals through a prepared processor and checks what reaches the gain reduction
 * meter, from the averaged meter buffer through the two rings to the reading in decibels. Ring 0
 * carries the mean of the signal entering the compressor, ring 1 a scaled mean taken after the
 * high-pass. Expected values come from a reference chain fed with the same blocks, or from plain
 * arithmetic. A reading needs both steps in order: a block is processed, then the test runs the
 * analysis pass itself, so no background thread decides when a value appears.
 */
#include "../plugin/NeuralReference.h"
#include "../plugin/ProcessorFixture.h"
#include "../plugin/ReferenceChain.h"

#include <gui/GainReductionMeter.h>
#include <plugin/Parameters.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// Block length announced in most of the tests that inspect the meter buffer and rings. The step
// tests send shorter and longer blocks relative to it.
constexpr int preparedSize = 64;

// Makes one channel per listed value, so the length of the list sets the channel count: { 0.9f,
// -0.3f, 0.6f } gives three constant channels.
juce::AudioBuffer<float> constantBlock (std::initializer_list<float> channelValues, int numSamples)
{
    juce::AudioBuffer<float> block (static_cast<int> (channelValues.size()), numSamples);
    int channel = 0;
    for (auto value : channelValues)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel++), value, numSamples);
    return block;
}

// Overwrites the whole meter buffer with a marker value, so that a later check can tell samples
// written by a push from samples left alone.
void fillMeterBuffer (VeltoAudioProcessor& processor, float value)
{
    for (int channel = 0; channel < processor.meterBuffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (processor.meterBuffer.getWritePointer (channel), value,
                                           processor.meterBuffer.getNumSamples());
}

// Compares exactly, which suits filled markers and silence but not computed means. A failing
// ASSERT leaves this helper alone; the calling test carries on with its next statement.
void expectChannelIs (const juce::AudioBuffer<float>& buffer, int channel, float value, const char* what)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (channel, i), value) << what << ", channel " << channel << ", sample " << i;
}
/** A stereo sine block at the given level, continuing from `firstSample`. */
std::vector<std::vector<float>> sineBlock (float levelDb, int firstSample, int numSamples, double sampleRate)
{
    // The level is that of the sine's peak, not its RMS value. The phase below comes from the
    // absolute sample index, so consecutive blocks join without a jump; at 48 kHz the 1 kHz tone
    // repeats every 48 samples.
    const auto amplitude = juce::Decibels::decibelsToGain (levelDb);
    std::vector<std::vector<float>> block (2, std::vector<float> (static_cast<size_t> (numSamples)));
    for (int i = 0; i < numSamples; ++i)
        block[0][static_cast<size_t> (i)] = block[1][static_cast<size_t> (i)] = amplitude
            * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (firstSample + i) / sampleRate));
    return block;
}

// Compares the energy of two signals of equal length, so the sample count cancels out. Halving the
// amplitude gives an energy ratio of 0.25 and a result of about -6.02 dB. The denominator must not
// be silent and must be at least as long as the numerator.
double rmsRatioDb (const std::vector<float>& numerator, const std::vector<float>& denominator)
{
    double top = 0.0, bottom = 0.0;
    for (size_t i = 0; i < numerator.size(); ++i)
    {
        top += static_cast<double> (numerator[i]) * numerator[i];
        bottom += static_cast<double> (denominator[i]) * denominator[i];
    }
    return 10.0 * std::log10 (top / bottom);
}

/** The meter's reading after a steady sine at `levelDb`, played in 4 ms blocks with one
    analysis pass after each, as the background thread does while audio flows. Also runs
    the reference chain alongside and returns the compressor's own reduction over the
    last half second (0 when it does not act). */
struct SteadyReading
{
    float meterDb;
    // Negative while the compressor reduces, the same sign as the meter's reading, so that the two
    // can be compared directly.
    double compressorDb;
};

// Both chains start fresh on each call, so no detector state carries over from one drive type or
// level to the next.
SteadyReading readMeterAfterSine (int driveType, float preDriveDb, float levelDb)
{
    constexpr double rate = 48000.0;
    constexpr int block = 192;
    constexpr int blocks = 375; // 1.5 s: the meter's detectors settle within a few tenths
    auto processor = makePreparedProcessor (rate, block);
    setParameter (*processor, ParameterIds::driveType, static_cast<float> (driveType));
    setParameter (*processor, ParameterIds::preDrive, preDriveDb);

    ReferenceChain reference (rate, 2);
    std::vector<float> compressorIn, compressorOut;

    for (int b = 0; b < blocks; ++b)
    {
        // The processor and the reference each get their own copy of the block, because processing
        // works on the samples in place.
        auto audio = sineBlock (levelDb, b * block, block, rate);
        auto expected = audio;
        processBlock (*processor, audio);
        // One pass per block means that each analysis finds 192 new samples, which is 4 ms at 48
        // kHz.
        processor->meterTask.runTaskOnBackgroundThread();

        // The settings are pre-drive, post gain, mix and drive type, in that order.
        reference.process (expected, { preDriveDb, 0.0f, 100.0f, driveType });
        // Keeps blocks 250 to 374: 125 blocks of 192 samples are 24000 samples, or half a second.
        // The settling at the start stays out of the ratio.
        if (b >= blocks - 125)
        {
            compressorIn.insert (compressorIn.end(), reference.compressorInputMean.begin(), reference.compressorInputMean.end());
            compressorOut.insert (compressorOut.end(), reference.compressorOutputMean.begin(), reference.compressorOutputMean.end());
        }
    }

    // The compressor's output is the numerator, so a reduction comes out below zero.
    return { processor->meterTask.gainReductionDb.load(), rmsRatioDb (compressorOut, compressorIn) };
}
} // namespace

TEST (MeterFeed, WithoutCompressionTheMeterRestsAtZeroForEveryDriveType)
{
    // -40 dBFS at the default pre-drive: far below the threshold, and small enough for
    // every network to work in its linear range around 0.
    for (int driveType = 1; driveType <= 6; ++driveType)
    {
        // The sine reaches the compressor at about -36 - 40 = -76 dBFS.
        const auto reading = readMeterAfterSine (driveType, -36.0f, -40.0f);
        // Checks the premise first: were the compressor acting, a reading near zero would no
        // longer be the right expectation.
        ASSERT_NEAR (reading.compressorDb, 0.0, 1.0e-3) << "the compressor must not act, drive type " << driveType;
        EXPECT_NEAR (reading.meterDb, 0.0f, 0.5f) << "drive type " << driveType;
        RecordProperty ("readingDb_driveType" + std::to_string (driveType), std::to_string (reading.meterDb));
    }
}

TEST (MeterFeed, SwitchingTheDriveTypeWhilePlayingKeepsTheMeterAtRest)
{
    // The output feed is scaled for the running network's small-signal gain: a switch must
    // bring the scale of the new network, not keep the first block's.
    constexpr double rate = 48000.0;
    constexpr int block = 192;
    auto processor = makePreparedProcessor (rate, block);
    // Lives outside the lambda so that the second call continues the sine at sample 375 * 192 =
    // 72000. A restart from zero would tie the result to the phase at the switch.
    int played = 0;

    // Returns the reading after the last pass. 375 blocks last 1.5 s, the same settling time as in
    // the steady readings.
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b, played += block)
        {
            auto audio = sineBlock (-40.0f, played, block, rate);
            processBlock (*processor, audio);
            processor->meterTask.runTaskOnBackgroundThread();
        }

        return processor->meterTask.gainReductionDb.load();
    };

    EXPECT_NEAR (play (375), 0.0f, 0.5f) << "drive type 1";
    // Changes the network between two blocks without preparing again, so the rings and the meter's
    // detectors keep their history across the switch.
    setParameter (*processor, ParameterIds::driveType, 6.0f);
    const auto afterSwitch = play (375);
    EXPECT_NEAR (afterSwitch, 0.0f, 0.5f) << "after switching to drive type 6";
    RecordProperty ("readingDb_afterSwitchTo6", std::to_string (afterSwitch));
}

TEST (MeterFeed, TheMeterShowsTheCompressorsReduction)
{
    // At the top of the pre-drive the threshold is -49 dBFS: a -20 dBFS sine enters the
    // compressor at -35 dBFS and is reduced by several dB.
    for (int driveType : { 2, 5 })
    {
        const auto reading = readMeterAfterSine (driveType, -15.0f, -20.0f);
        // With more than 3 dB of real reduction, a meter stuck at zero cannot pass the 1 dB
        // tolerance below.
        ASSERT_LT (reading.compressorDb, -3.0) << "the compressor must act, drive type " << driveType;
        EXPECT_NEAR (reading.meterDb, reading.compressorDb, 1.0) << "drive type " << driveType;
        RecordProperty ("driveType" + std::to_string (driveType), std::to_string (reading.meterDb) + " dB read, "
                                                                 + std::to_string (reading.compressorDb) + " dB applied");
    }
}

TEST (MeterFeed, WithCompressionTheFeedsTapBeforeTheCompressorAndAfterTheHighPass)
{
    constexpr double rate = 48000.0;
    constexpr int driveType = 2;
    auto processor = makePreparedProcessor (rate, preparedSize);
    setParameter (*processor, ParameterIds::driveType, static_cast<float> (driveType));
    setParameter (*processor, ParameterIds::preDrive, -15.0f);
    setParameter (*processor, ParameterIds::postGain, 6.0f);
    setParameter (*processor, ParameterIds::mix, 70.0f);

    ReferenceChain reference (rate, 2);
    NeuralReference neural;
    // The same object supplies the networks to the reference chain and, further down, their
    // small-signal gain. It is installed before the first block so that the whole run uses it.
    neural.install (reference);
    const auto signal = makeSignal (2, 40 * preparedSize, rate);

    for (int b = 0; b < 40; ++b)
    {
        auto audio = slice (signal, b * preparedSize, preparedSize);
        auto expected = audio;
        processBlock (*processor, audio);
        reference.process (expected, { -15.0f, 6.0f, 70.0f, driveType });
    }

    // A linear gain below 0.5 is more than 6 dB of reduction. Without it, the signals before and
    // after the compressor would be too alike to show where the feed is tapped.
    ASSERT_LT (reference.lowestCompressorGain, 0.5f) << "the compressor must act";

    // The output feed is scaled by the meter's reference ratio over the network's gain.
    const auto outputScale = GainReductionMeter::BackgroundTask::referenceRatio / neural.smallSignalGain (driveType);
    const auto& inputRing = processor->meterTask.getRing (0);
    const auto& outputRing = processor->meterTask.getRing (1);
    // The position just after the newest sample; the last block lies in the 64 positions before
    // it.
    const auto end = processor->meterTask.getPublishedPosition();

    for (int i = 0; i < preparedSize; ++i)
    {
        // Adding the ring size keeps the dividend from going negative when the block straddles the
        // ring's start, since % keeps the sign in C++. Here 2560 samples in a ring of 1920 end at
        // 640, so sample 0 of the block is at 576.
        const auto position = (end - preparedSize + i + inputRing.size()) % inputRing.size();
        const auto index = static_cast<size_t> (i);
        ASSERT_NEAR (inputRing.storedSample (position), reference.compressorInputMean[index], 1.0e-6f) << "sample " << i;

        const auto expectedOutput = reference.highPassOutputMean[index] * outputScale;
        // The relative part allows 0.1 percent for the network gain in the scale, and the absolute
        // part keeps samples near zero from demanding an exact match.
        ASSERT_NEAR (outputRing.storedSample (position), expectedOutput, 1.0e-6 + 1.0e-3 * std::abs (expectedOutput)) << "sample " << i;
    }
}

TEST (MeterFeed, PreparationGivesTwoSilentChannelsOfTheBlockLength)
{
    auto processor = makePreparedProcessor (48000.0, preparedSize);

    EXPECT_EQ (processor->meterBuffer.getNumChannels(), 2);
    EXPECT_EQ (processor->meterBuffer.getNumSamples(), preparedSize);
    EXPECT_EQ (processor->meterTask.getNumRings(), 2);
    // 20 ms at 48 kHz are 960 samples, and the ring holds two such windows.
    EXPECT_EQ (processor->meterTask.getRing (0).size(), 2 * 960) << "the 20 ms window is longer than the block";
    EXPECT_EQ (processor->meterTask.getPublishedPosition(), 0);
}

TEST (MeterFeed, EachMeterChannelGetsTheMeanOfTheBlocksChannels)
{
    struct Case
    {
        const char* name;
        // An initializer_list merely refers to its values. Written directly inside the array's
        // braces, they live as long as the array; a list assigned later from a temporary would
        // dangle.
        std::initializer_list<float> channels;
        float expectedMean;
    };

    // The mean divides by the block's own channel count: (0.9 - 0.3 + 0.6) / 3 = 0.4, while mono
    // is divided by one and keeps its value.
    const Case cases[] = { { "stereo", { 1.0f, 0.0f }, 0.5f },
                           { "mono, unscaled", { 0.8f }, 0.8f },
                           { "three channels", { 0.9f, -0.3f, 0.6f }, 0.4f } };

    auto processor = makePreparedProcessor (48000.0, preparedSize);

    for (const auto& c : cases)
    {
        for (int meterChannel = 0; meterChannel < 2; ++meterChannel)
        {
            // The marker is renewed before each push, since the previous round left a mean in one
            // of the channels. 7 differs from all the expected means.
            fillMeterBuffer (*processor, 7.0f);
            processor->pushIntoMeterBuffer (meterChannel, constantBlock (c.channels, preparedSize));

            for (int i = 0; i < preparedSize; ++i)
                ASSERT_NEAR (processor->meterBuffer.getSample (meterChannel, i), c.expectedMean, 1.0e-6f) << c.name << ", sample " << i;

            expectChannelIs (processor->meterBuffer, 1 - meterChannel, 7.0f, "the other meter channel is untouched");
        }
    }
}

TEST (MeterFeed, AClearedBlockGivesSilenceAndAnEmptyOneIsSkipped)
{
    auto processor = makePreparedProcessor (48000.0, preparedSize);

    juce::AudioBuffer<float> cleared (2, preparedSize);
    // Besides zeroing the samples, JUCE marks the buffer as cleared. A push that took this mark as
    // a reason to skip would leave the old 7 standing instead of silence.
    cleared.clear();
    fillMeterBuffer (*processor, 7.0f);
    processor->pushIntoMeterBuffer (1, cleared);
    expectChannelIs (processor->meterBuffer, 1, 0.0f, "cleared block");
    expectChannelIs (processor->meterBuffer, 0, 7.0f, "cleared block");

    // With no channels there is no count to divide by, so the meter channel must keep what it
    // held.
    juce::AudioBuffer<float> noChannels (0, preparedSize);
    processor->pushIntoMeterBuffer (0, noChannels);
    expectChannelIs (processor->meterBuffer, 0, 7.0f, "block with no channels");

    // A host buffer with no channels feeds nothing into the rings.
    auto block = makeSignal (2, 10, 48000.0);
    // Ten samples first, to have a known position. The buffer without channels still has a length
    // of 64, so counting it would move the position to 74.
    processBlock (*processor, block);
    juce::MidiBuffer midi;
    processor->processBlock (noChannels, midi);
    EXPECT_EQ (processor->meterTask.getPublishedPosition(), 10);
}

TEST (MeterFeed, EveryProcessedSampleReachesTheRingsOnce)
{
    auto processor = makePreparedProcessor (48000.0, preparedSize);
    const auto ringSize = processor->meterTask.getRing (0).size();
    auto signal = makeSignal (2, 5 * preparedSize, 48000.0);

    struct Step
    {
        const char* name;
        int blockLength;
    };

    // A host block longer than announced goes through in prepared-size pieces.
    const Step steps[] = { { "short block", 17 }, { "full block", preparedSize }, { "empty block", 0 },
                           { "block longer than announced", 3 * preparedSize + 5 } };
    // Runs through 17, 81, 81 and 278 over the four steps. The last block of 197 samples goes in
    // as three pieces of 64 and one of 5.
    int expectedPosition = 0;

    for (const auto& step : steps)
    {
        // Every step reads from the start of the signal, because the positions are compared and
        // not the contents.
        auto block = slice (signal, 0, step.blockLength);
        processBlock (*processor, block);
        expectedPosition = (expectedPosition + step.blockLength) % ringSize;

        EXPECT_EQ (processor->meterTask.getPublishedPosition(), expectedPosition) << step.name;
        // The second ring has to move in step with the published position, because readers use one
        // position for both rings.
        EXPECT_EQ (processor->meterTask.getRing (1).getWriteIndex(), expectedPosition) << step.name;
    }

    // Long blocks must not have enlarged the buffer that was sized during preparation.
    EXPECT_LE (processor->meterBuffer.getNumSamples(), preparedSize);
}

TEST (MeterFeed, TheRingsHoldThePreDrivenInputMean)
{
    // With the gains settled, meter channel 0 is the mean of the channels after the
    // pre-drive (-36 dB by default) and channel 1 is not silent.
    auto processor = makePreparedProcessor (48000.0, preparedSize);
    // The amplitude of zero lets the gains reach their targets without leaving a tail of signal in
    // the chain.
    const auto silenceToSettle = slice (makeSignal (2, 48000, 48000.0, 0.0f), 0, preparedSize);

    for (int b = 0; b < 100; ++b) // 0.13 s: past the 0.05 s gain ramps
    {
        auto block = silenceToSettle;
        processBlock (*processor, block);
    }

    auto block = slice (makeSignal (2, preparedSize, 48000.0), 0, preparedSize);
    // A copy of the input, taken before processing changes the block.
    const auto input = block;
    processBlock (*processor, block);

    const auto preDriveGain = juce::Decibels::decibelsToGain (-36.0f);
    const auto& inputRing = processor->meterTask.getRing (0);
    const auto& outputRing = processor->meterTask.getRing (1);
    const auto end = processor->meterTask.getPublishedPosition();
    float outputEnergy = 0.0f;

    for (int i = 0; i < preparedSize; ++i)
    {
        const auto position = (end - preparedSize + i + inputRing.size()) % inputRing.size();
        // For channels at 0.5 and 0.3 the mean is 0.4, and -36 dB is a factor of about 0.0158,
        // giving about 0.0063.
        const auto expected = 0.5f * (input[0][static_cast<size_t> (i)] + input[1][static_cast<size_t> (i)]) * preDriveGain;
        ASSERT_NEAR (inputRing.storedSample (position), expected, 1.0e-6f) << "sample " << i;
        // Squares are summed because positive and negative samples could cancel in a plain sum.
        outputEnergy += outputRing.storedSample (position) * outputRing.storedSample (position);
    }

    EXPECT_GT (outputEnergy, 0.0f);
}

TEST (MeterFeed, PreparingAgainClearsTheHistory)
{
    auto processor = makePreparedProcessor (48000.0, preparedSize);
    auto block = makeSignal (2, preparedSize, 48000.0);
    processBlock (*processor, block);
    // Without a moved position, the zero expected after the second preparation would prove
    // nothing.
    ASSERT_NE (processor->meterTask.getPublishedPosition(), 0);

    processor->prepareToPlay (44100.0, 2 * preparedSize);

    EXPECT_EQ (processor->meterTask.getPublishedPosition(), 0);
    // The window follows the new rate: 20 ms at 44.1 kHz are 882 samples.
    EXPECT_EQ (processor->meterTask.getRing (0).size(), 2 * 882);
    EXPECT_EQ (processor->meterBuffer.getNumSamples(), 2 * preparedSize);

    // Reads up to twice the ring's size, so that the stored samples beyond size() are shown to be
    // cleared too.
    for (int channel = 0; channel < 2; ++channel)
        for (int k = 0; k < 2 * processor->meterTask.getRing (channel).size(); ++k)
            ASSERT_EQ (processor->meterTask.getRing (channel).storedSample (k), 0.0f) << "channel " << channel << ", index " << k;
}
