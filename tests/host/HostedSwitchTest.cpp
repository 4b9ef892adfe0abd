// The plug-in's switches as hosts list them: a host shows a switch with positions only
// for a parameter the format reports as stepped, and only the plug-in's own parameters.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

using host::Format;

namespace
{
class HostedSwitch : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        try
        {
            return host::PluginHost::instance().load (GetParam(), 48000.0, 512);
        }
        catch (const std::exception& failure)
        {
            ADD_FAILURE() << failure.what();
            return {};
        }
    }
};
} // namespace

TEST_P (HostedSwitch, TheDriveTypeIsASixPositionSwitchNamedOneToSix)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* driveType = host::findParameter (*plugin, GetParam(), "drivetype");
    ASSERT_NE (driveType, nullptr);

    EXPECT_TRUE (driveType->isDiscrete());
    ASSERT_EQ (driveType->getNumSteps(), 6);

    for (int position = 1; position <= 6; ++position)
    {
        const auto normalised = static_cast<float> (position - 1) / 5.0f;
        const auto text = driveType->getText (normalised, 64);

        // LV2 hosts show the bundle's labels ("3 (ratio 4:1)"), VST3 hosts the plug-in's text.
        if (GetParam() == Format::vst3)
            EXPECT_EQ (text, juce::String (position));
        else
            EXPECT_TRUE (text.startsWith (juce::String (position) + " (")) << text;

        // Each position is a value the plug-in holds and reports back unchanged.
        driveType->setValueNotifyingHost (normalised);
        EXPECT_FLOAT_EQ (driveType->getValue(), normalised) << position;
    }
}

TEST_P (HostedSwitch, HostsListThePlugInsFiveParametersAndTheFormatsBypass)
{
    // Before, the VST3 also offered 2,080 "MIDI CC" parameters (16 channels of 130
    // controllers), which the plug-in never reads.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getParameters().size(), 6);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedSwitch, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return host::formatName (info.param); });
