/*
 * Checks neural network nodes at two levels: a single RTNeuralProcessor against arithmetic done by
 * hand, and the GatesCompressorDSP bank against separate nodes loaded with the same embedded
 * models. A node gets its document through loadModel, then its rate, block size and channel count
 * through prepareToPlay, and after that its blocks through runNode. The small test network
 * remembers one sample, so history that is kept, lost or shared between channels shows in the
 * output. The last test measures the level through a whole prepared processor instead.
 */
#include <framework/GatesCompressorDSP.h>
#include <framework/ModelResources.h>
#include <korva/nn/ModelError.h>

#include "../plugin/ProcessorFixture.h"
#include <plugin/Parameters.h>

#include <gtest/gtest.h>

namespace
{
/** A network with memory: y[n] = x[n] + 0.5 x[n-1]. */
nlohmann::json twoTapModel()
{
    // The first kernel weight, 0.5, applies to the older sample and the last, 1.0, to the current
    // one; the bias is 0. From an empty history, input 0.1, 0.2 gives 0.1, then 0.2 + 0.5 * 0.1 =
    // 0.25.
    return nlohmann::json::parse (R"({
        "in_shape": [null, null, 1],
        "layers": [ { "type": "conv1d", "activation": "", "shape": [null, null, 1],
                      "weights": [ [ [[0.5]], [[1.0]] ], [0.0] ], "kernel_size": [2], "dilation": [1] } ] })");
}

// Sample i is 0.1 * (i + 1), negated on odd channels. No sample is zero, so a silenced channel
// cannot be mistaken for one passed through.
juce::AudioBuffer<float> ramp (int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.1f * static_cast<float> (i + 1) * (c % 2 == 0 ? 1.0f : -1.0f));
    return buffer;
}

// Takes the buffer by value because processBlock works in place: callers can reuse their input for
// a second node or for comparison.
juce::AudioBuffer<float> runNode (mt::ProcessorBase& node, juce::AudioBuffer<float> buffer, int tag = 1)
{
    juce::MidiBuffer midi;
    node.processBlock (buffer, midi, tag);
    return buffer;
}

// Compares exactly, with no tolerance. The size check comes first because it keeps the reads from
// b in range. A NaN in either buffer makes the result false.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST (RTNeuralProcessor, RunsEachChannelThroughItsOwnInstanceAndSilencesTheRest)
{
    mt::RTNeuralProcessor node;
    node.loadModel (twoTapModel());
    node.prepareToPlay ({ 48000.0, 8, 2 });

    const auto out = runNode (node, ramp (3, 4));
    const float expected[] = { 0.1f, 0.2f + 0.05f, 0.3f + 0.1f, 0.4f + 0.15f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (out.getSample (0, i), expected[i]);
        EXPECT_FLOAT_EQ (out.getSample (1, i), -expected[i]) << "channel 1 has its own history";
        EXPECT_EQ (out.getSample (2, i), 0.0f) << "channels 2 and above come out silent";
    }

    EXPECT_EQ (node.blockSize, 8);
    EXPECT_EQ (node.nodeSampleRate, 48000);
}

TEST (RTNeuralProcessor, MonoBlocksLeaveTheSecondInstanceUntouched)
{
    mt::RTNeuralProcessor withMono, fresh;
    for (auto* node : { &withMono, &fresh })
    {
        node->loadModel (twoTapModel());
        node->prepareToPlay ({ 48000.0, 8, 2 });
    }

    runNode (withMono, ramp (1, 4));
    // The mono block leaves 0.4 in the first instance, so its next output starts at 0.1 + 0.5 *
    // 0.4 = 0.3 instead of 0.1. Channel 1 starts from an empty history in both nodes and must
    // match exactly.
    const auto afterMono = runNode (withMono, ramp (2, 4));
    const auto freshOut = runNode (fresh, ramp (2, 4));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (afterMono.getSample (1, i), freshOut.getSample (1, i));
    EXPECT_NE (afterMono.getSample (0, 0), freshOut.getSample (0, 0)) << "the first instance kept its history";
}

TEST (RTNeuralProcessor, EmptyBlocksAndBadDocumentsChangeNothing)
{
    mt::RTNeuralProcessor node;
    node.loadModel (twoTapModel());
    node.prepareToPlay ({ 48000.0, 8, 2 });

    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_EQ (runNode (node, empty).getNumSamples(), 0);

    EXPECT_ANY_THROW (node.loadModel (nlohmann::json::parse (R"({"in_shape": [1], "layers": "none"})")));
    // Sample 1 depends on this block alone, so the check holds whatever history the node has after
    // the failed load.
    const auto out = runNode (node, ramp (1, 2));
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 0.25f) << "the old network still runs after a rejected document";
}

TEST (RTNeuralProcessor, ANetworkOfSeveralInputsIsRefusedAtLoad)
{
    mt::RTNeuralProcessor node;
    node.loadModel (twoTapModel());
    node.prepareToPlay ({ 48000.0, 8, 2 });

    // The weights agree with in_shape, two inputs to one output, so what gets refused is the input
    // count and not a malformed document.
    const auto twoInputs = nlohmann::json::parse (R"({
        "in_shape": [null, null, 2],
        "layers": [ { "type": "dense", "activation": "", "shape": [null, null, 1], "weights": [ [[1.0], [0.5]], [0.0] ] } ] })");

    try
    {
        // FAIL leaves the test, so a wrongly accepted network is not run below. An exception that
        // is not a ModelError goes uncaught here and fails the test too.
        node.loadModel (twoInputs);
        FAIL() << "a network of two inputs was loaded";
    }
    catch (const korva::nn::ModelError& error)
    {
        EXPECT_NE (std::string (error.what()).find ("takes 2 inputs"), std::string::npos) << error.what();
    }

    const auto out = runNode (node, ramp (1, 2));
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 0.25f) << "the old network still runs";
}

TEST (GatesCompressorDSP, EachDriveTypeRunsItsOwnModelFile)
{
    mt::GatesCompressorDSP bank;
    bank.prepareToPlay ({ 48000.0, 64, 2 });

    // Indexed by drive type minus 1: drive type 1 runs file 4 and drive type 6 runs file 1.
    const int fileForDriveType[] = { 4, 5, 3, 6, 2, 1 };
    auto input = ramp (2, 64);
    input.applyGain (0.05f);

    for (int driveType = 1; driveType <= 6; ++driveType)
    {
        // A fresh node per drive type starts without history, like the bank's network for a type
        // that has not run yet. A node that had already run could break the exact comparison.
        mt::RTNeuralProcessor expectedNode;
        expectedNode.loadModel (nlohmann::json::parse (mt::embeddedModelText (fileForDriveType[driveType - 1])));
        expectedNode.prepareToPlay ({ 48000.0, 64, 2 });

        EXPECT_TRUE (identical (runNode (bank, input, driveType), runNode (expectedNode, input))) << "drive type " << driveType;
        EXPECT_EQ (bank.selectedModel, driveType);
    }

    // Different positions really are different networks.
    EXPECT_FALSE (identical (runNode (bank, input, 1), runNode (bank, input, 6)));
}

TEST (GatesCompressorDSP, TagsOutsideTheSwitchPassTheBlockAndSelectionMessagesAreOverwritten)
{
    mt::GatesCompressorDSP bank;
    bank.prepareToPlay ({ 48000.0, 16, 2 });
    const auto input = ramp (2, 16);

    // 0 and 7 lie just outside the range of 1 to 6. The tag is stored in selectedModel even though
    // no network runs.
    for (const auto tag : { 0, 7 })
    {
        EXPECT_TRUE (identical (runNode (bank, input, tag), input)) << tag;
        EXPECT_EQ (bank.selectedModel, tag);
    }

    // The value is truncated, so 3.7 selects 3.
    bank.parameterChanged ("dsp/modelselect", 3.7f);
    EXPECT_EQ (bank.selectedModel, 3);
    bank.parameterChanged ("drivetype", 5.0f);
    EXPECT_EQ (bank.selectedModel, 3) << "other IDs change nothing";

    runNode (bank, input, 2);
    EXPECT_EQ (bank.selectedModel, 2) << "the block's tag wins";
}

TEST (GatesCompressorDSP, EveryDriveTypeIsNearUnityAtDefaultSettings)
{
    using namespace testing_support;
    constexpr double sampleRate = 48000.0;
    const auto level = juce::Decibels::decibelsToGain (-18.0f);

    for (int driveType = 1; driveType <= 6; ++driveType)
    {
        auto processor = makePreparedProcessor (sampleRate, 480);
        setParameter (*processor, ParameterIds::driveType, static_cast<float> (driveType));

        double inSquares = 0.0, outSquares = 0.0;
        for (int b = 0; b < 100; ++b)
        {
            // A block holds ten whole periods of 1 kHz, 48 samples each, and the phase runs on
            // through b * 480 + i, so no jump at a block edge disturbs the level.
            std::vector<std::vector<float>> block (2, std::vector<float> (480));
            for (int i = 0; i < 480; ++i)
                block[0][static_cast<size_t> (i)] = block[1][static_cast<size_t> (i)] =
                    level * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (b * 480 + i) / sampleRate));

            const auto input = block;
            processBlock (*processor, block);

            if (b >= 50) // after the fade-in and the compressor's settling
                for (int i = 0; i < 480; ++i)
                {
                    inSquares += input[0][static_cast<size_t> (i)] * input[0][static_cast<size_t> (i)];
                    outSquares += block[0][static_cast<size_t> (i)] * block[0][static_cast<size_t> (i)];
                }
        }

        // The sums are energies, hence 10 * log10. The 1.5 dB tolerance allows an energy ratio
        // from about 0.71 to 1.41. Channel 0 is enough, as both channels carry the same input.
        const auto gainDb = 10.0 * std::log10 (outSquares / inSquares);
        EXPECT_NEAR (gainDb, 0.0, 1.5) << "drive type " << driveType;
    }
}
