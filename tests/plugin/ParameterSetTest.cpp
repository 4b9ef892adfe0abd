/*
 * Pins down what a host sees of a newly built processor: its five parameters, how they take text
 * and in-between values, and the fixed answers about MIDI, programs and buses. Each test builds
 * its own VeltoAudioProcessor, so a value changed in one test does not reach the next. The value
 * tests write through the parameter's normalised 0 to 1 setter and read back the state's raw
 * value, which is in the parameter's own unit.
 */
#include "ProcessorFixture.h"

#include <plugin/Parameters.h>

#include <gtest/gtest.h>

using namespace testing_support;

TEST (ParameterSet, FiveParametersInHostOrderWithTheirRangesDefaultsAndLabels)
{
    struct Expected
    {
        const char* id;
        const char* name;
        // All in the parameter's own unit, not on the 0 to 1 scale that hosts use.
        float minimum, maximum, step, defaultValue;
        const char* label;
        const char* defaultText;
        int positions; // a switch's number of positions; 0 for a continuous control
    };

    // Row order is part of the check: row n is compared with the parameter at index n, so a
    // reordered parameter list fails even if every parameter is still there.
    const Expected table[] = {
        { "predrive", "PreAmp", -48.0f, -15.0f, 0.001f, -36.0f, "PreDrive", "-36.000", 0 },
        { "postgain", "Post Gain", -24.0f, 24.0f, 0.1f, 0.0f, "PostGain", "0.0", 0 },
        { "mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f, "Mix", "100.0", 0 },
        { "drivetype", "Drive Switch", 1.0f, 6.0f, 1.0f, 1.0f, "DriveType", "1", 6 },
        { "poweR power", "Main Power", 0.0f, 1.0f, 1.0f, 1.0f, "poweR Power", "On", 2 },
    };

    VeltoAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Fatal, because the loop below indexes exactly this many entries.
    ASSERT_EQ (parameters.size(), 5);

    for (int index = 0; index < 5; ++index)
    {
        const auto& expected = table[index];
        // The range is reachable only through RangedAudioParameter. A failed cast gives null, and
        // the fatal check ends the test before the pointer is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (parameter->getParameterID(), expected.id);
        // The argument is the longest name the caller accepts; 100 is more than any name in the
        // table needs, so nothing is cut off.
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is stored normalised, so it goes through the range first: for predrive, (-36
        // + 48) / 33 is about 0.364, which converts back to -36.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        // Nothing has been set yet, so the current value is the default. The text also fixes the
        // decimals: three for the 0.001 step, one for the 0.1 steps.
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);

        // Hosts show a switch (and VST3 hosts its steps) only for a discrete parameter.
        EXPECT_EQ (parameter->isDiscrete(), expected.positions > 0);
        if (expected.positions > 0)
            EXPECT_EQ (parameter->getNumSteps(), expected.positions);
    }

    EXPECT_EQ (parameters[3]->getAllValueStrings(), juce::StringArray ({ "1", "2", "3", "4", "5", "6" }));
}

TEST (ParameterSet, TextIsSnappedToTheStepAndValuesAreClampedToTheRange)
{
    VeltoAudioProcessor processor;
    auto& state = *processor.valueTreeState;

    auto* driveType = state.getParameter ("drivetype");
    // The typed text becomes a normalised value first and is snapped on the way: 3.7 lies between
    // the steps 3 and 4 and ends on 4.
    driveType->setValueNotifyingHost (driveType->getValueForText ("3.7"));
    EXPECT_EQ (state.getRawParameterValue ("drivetype")->load(), 4.0f);

    auto* preDrive = state.getParameter ("predrive");
    // -60 lies below the range of -48 to -15 and 3 lies above it, so the two inputs must stop at
    // opposite ends.
    preDrive->setValueNotifyingHost (preDrive->getValueForText ("-60"));
    EXPECT_EQ (state.getRawParameterValue ("predrive")->load(), -48.0f);
    preDrive->setValueNotifyingHost (preDrive->getValueForText ("3"));
    EXPECT_EQ (state.getRawParameterValue ("predrive")->load(), -15.0f);
    EXPECT_EQ (preDrive->getCurrentValueAsText(), "-15.000");

    auto* power = state.getParameter ("poweR power");
    // Lower case on purpose: the switch shows its other position as "On", yet typed text must
    // match without regard to case.
    power->setValueNotifyingHost (power->getValueForText ("off"));
    EXPECT_EQ (state.getRawParameterValue ("poweR power")->load(), 0.0f);
}

TEST (ParameterSet, TheSwitchHoldsAndSavesOnlyItsTwoPositions)
{
    // A host (or a validator) may set any value between 0 and 1: the switch takes the
    // nearer position, reports it, and a state saved then restores that position.
    VeltoAudioProcessor processor;
    auto* power = processor.valueTreeState->getParameter ("poweR power");

    // The third pair is the tie: 0.5 is equally far from both positions and must go to 1.
    for (const auto& [set, position] : { std::pair { 0.3f, 0.0f }, std::pair { 0.7f, 1.0f }, std::pair { 0.5f, 1.0f } })
    {
        SCOPED_TRACE (set);
        power->setValueNotifyingHost (set);
        EXPECT_EQ (power->getValue(), position);
        EXPECT_EQ (processor.valueTreeState->getRawParameterValue ("poweR power")->load(), position);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // Moves the switch to the opposite position, so the last check can pass only if the saved
        // state really brings the old one back.
        power->setValueNotifyingHost (1.0f - position);
        processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (power->getValue(), position);
    }
}

TEST (ProcessorShell, HostAnswersAreConstant)
{
    VeltoAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "KORVA");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // With a single program, 5 is out of range: the request must leave the current index at 0, and
    // names are empty for valid and invalid indices alike.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (7), "");
}

TEST (ProcessorShell, OneInputAndOneOutputBusThatAcceptEveryLayout)
{
    VeltoAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2) << "a fresh instance passes stereo audio";
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));

    // The pairs include more outputs than inputs, more than two channels, and fewer outputs than
    // inputs. The call only asks about a layout; it does not switch the processor to it.
    for (const auto& [input, output] : { std::pair { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
                                         std::pair { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
                                         std::pair { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout)) << input.getDescription() << " to " << output.getDescription();
    }
}
