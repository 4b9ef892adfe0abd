#include "HostedPlugin.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    host::prepareDisplayWithoutWindowManager();

    // The program is the host: it owns the message thread and the format manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    host::PluginHost pluginHost;

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
