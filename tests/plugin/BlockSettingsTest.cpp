// The processor sets its filters, compressor and gain targets only when a parameter's value
// or the sample rate has changed since the block before. Its output must be what it would be
// if everything were set again every block: this runs it beside a twin whose settings the test
// writes before every block, through the same public stages, under automation of every
// parameter, and requires the two outputs to be equal sample for sample.
#include "ProcessorFixture.h"

#include <plugin/DriveTypeSettings.h>
#include <plugin/Parameters.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
constexpr int announcedBlockSize = 256;

/** Everything a block's settings are made of, set from the current parameter values, as
    the chain did before every block when it kept nothing. */
void setEverySetting (VeltoAudioProcessor& processor)
{
    auto& parameters = *processor.valueTreeState;
    const auto mix = parameters.getRawParameterValue (ParameterIds::mix)->load() / 100.0f;
    const auto preDriveDb = parameters.getRawParameterValue (ParameterIds::preDrive)->load();
    const auto postGainDb = parameters.getRawParameterValue (ParameterIds::postGain)->load();
    const auto driveType = static_cast<int> (parameters.getRawParameterValue (ParameterIds::driveType)->load());

    for (auto* filter : { &processor.highPassLeft, &processor.highPassRight })
        *filter->coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (processor.getSampleRate(), 20.0f);

    const auto positionOffsetDb = applyCompressorSettings (processor.compressor, preDriveDb, driveType);
    processor.preDriveGain.setGainDecibels (preDriveDb);
    processor.outputGain.setGainDecibels (outputGainDecibels (postGainDb, preDriveDb, positionOffsetDb));
    processor.dryGain.setGainLinear (1.0f - mix);
    processor.wetGain.setGainLinear (mix);
}

/** One block of the automation script: the parameter values written before it (every one
    of them is written every block, changed or not), the block's length and, if not 0, a
    preparation at that rate before the block. */
struct ScriptedBlock
{
    float preDriveDb, postGainDb, mixPercent, driveType;
    bool powerOn;
    int numSamples;
    double prepareAtRate = 0.0;
};

/** Steps, ramps, values written again unchanged, the smallest step a parameter takes, a value
    that returns to the one before, the power switch, a zero-length block, and preparations at
    a new rate and at the same rate. */
std::vector<ScriptedBlock> makeAutomationScript()
{
    std::vector<ScriptedBlock> script;
    const int lengths[] = { 32, 7, 64, 1, 0, 128, 17, 256, 33 };
    ScriptedBlock block { -36.0f, 0.0f, 100.0f, 1.0f, true, 0 };

    for (int b = 0; b < 320; ++b)
    {
        block.numSamples = lengths[b % 9];
        block.prepareAtRate = 0.0;

        // Pre-drive: held, a ramp up into heavy compression, a step down, the smallest step.
        if (b >= 40 && b < 100)
            block.preDriveDb = -40.0f + 25.0f * static_cast<float> (b - 40) / 59.0f;
        else if (b == 100)
            block.preDriveDb = -30.0f;
        else if (b == 131)
            block.preDriveDb = -30.001f;
        else if (b == 132)
            block.preDriveDb = -30.0f;
        else if (b == 270)
            block.preDriveDb = -17.0f;

        // Post gain: steps, then a ramp down.
        if (b % 25 == 0 && b < 150)
            block.postGainDb = static_cast<float> ((b / 25) % 4) * 6.0f - 6.0f;
        else if (b >= 150 && b < 200)
            block.postGainDb = 12.0f - 0.5f * static_cast<float> (b - 150);
        else if (b == 300)
            block.postGainDb = -23.9f;

        // Mix: a ramp to fully dry, a step back, a value that goes and comes back.
        if (b >= 60 && b < 120)
            block.mixPercent = 100.0f - 100.0f * static_cast<float> (b - 60) / 59.0f;
        else if (b == 121)
            block.mixPercent = 100.0f;
        else if (b >= 180 && b < 190)
            block.mixPercent = b % 2 == 0 ? 50.0f : 50.1f;
        else if (b == 190)
            block.mixPercent = 70.0f;

        // Drive type: a step to the fast end, then every position in turn, then back.
        if (b == 30)
            block.driveType = 6.0f;
        else if (b >= 200 && b < 260)
            block.driveType = static_cast<float> (1 + (b / 10) % 6);
        else if (b == 260)
            block.driveType = 3.0f;

        block.powerOn = ! (b >= 70 && b < 90);

        if (b == 140)
            block.prepareAtRate = 96000.0;
        else if (b == 225)
            block.prepareAtRate = 44100.0;
        else if (b == 250)
            block.prepareAtRate = 44100.0; // the same rate again

        script.push_back (block);
    }

    return script;
}

void writeParameters (VeltoAudioProcessor& processor, const ScriptedBlock& block)
{
    setParameter (processor, ParameterIds::preDrive, block.preDriveDb);
    setParameter (processor, ParameterIds::postGain, block.postGainDb);
    setParameter (processor, ParameterIds::mix, block.mixPercent);
    setParameter (processor, ParameterIds::driveType, block.driveType);
    setParameter (processor, ParameterIds::power, block.powerOn ? 1.0f : 0.0f);
}

void prepare (VeltoAudioProcessor& processor, double rate)
{
    processor.setRateAndBufferSizeDetails (rate, announcedBlockSize);
    processor.prepareToPlay (rate, announcedBlockSize);
}
} // namespace

TEST (BlockSettings, KeptSettingsGiveTheOutputOfSettingsWrittenEveryBlock)
{
    const auto kept = makePreparedProcessor (48000.0, announcedBlockSize);
    const auto rewritten = makePreparedProcessor (48000.0, announcedBlockSize);
    const auto script = makeAutomationScript();

    int totalSamples = 0;
    for (const auto& block : script)
        totalSamples += block.numSamples;

    // Loud enough that the compressor works once the pre-drive is raised.
    const auto signal = makeSignal (2, totalSamples, 48000.0, 0.9f);
    int position = 0;
    bool anySampleDiffersFromInput = false;

    for (size_t b = 0; b < script.size(); ++b)
    {
        const auto& block = script[b];

        if (block.prepareAtRate > 0.0)
        {
            prepare (*kept, block.prepareAtRate);
            prepare (*rewritten, block.prepareAtRate);
        }

        writeParameters (*kept, block);
        writeParameters (*rewritten, block);
        setEverySetting (*rewritten);

        const auto input = slice (signal, position, block.numSamples);
        auto fromKept = input;
        auto fromRewritten = input;
        processBlock (*kept, fromKept);
        processBlock (*rewritten, fromRewritten);
        position += block.numSamples;

        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < input[channel].size(); ++i)
            {
                ASSERT_EQ (fromKept[channel][i], fromRewritten[channel][i])
                    << "block " << b << ", channel " << channel << ", sample " << i;
                anySampleDiffersFromInput = anySampleDiffersFromInput || fromKept[channel][i] != input[channel][i];
            }
    }

    EXPECT_TRUE (anySampleDiffersFromInput) << "the script must run the chain, not only the bypass";
}
