#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    // Every processor writes its default preset under the documents folder: unless the
    // caller chose a home (CTest does), the tests get a private one of their own.
    std::string privateHome;
    if (std::getenv ("KORVA_TESTS_KEEP_HOME") == nullptr)
    {
        char folder[] = "/tmp/korva-tests-home-XXXXXX";
        if (mkdtemp (folder) != nullptr)
        {
            privateHome = folder;
            setenv ("HOME", folder, 1);
        }
    }

    int result = 0;
    {
        // Gives every test a message manager, as a host would.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    if (! privateHome.empty())
        juce::File (privateHome).deleteRecursively();

    return result;
}
