// Inputs that the fuzzers found harmful: a state whose stored value is no number, and
// settings files that JUCE's XML reader overruns or loops on.

#include <plugin/EditorSettings.h>
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::MemoryBlock stateWithMix (const juce::var& mixValue)
{
    juce::ValueTree state ("KORVA");
    juce::ValueTree mix ("PARAM");
    mix.setProperty ("id", ParameterIds::mix, nullptr);
    mix.setProperty ("value", mixValue, nullptr);
    state.appendChild (mix, nullptr);

    juce::MemoryBlock blob;
    juce::MemoryOutputStream stream (blob, false);
    state.writeToStream (stream);
    return blob;
}
} // namespace

TEST (DamagedInput, AStoredValueThatIsNoNumberGivesTheDefault)
{
    const juce::var values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), "nan", "inf" };

    for (const auto& value : values)
    {
        SCOPED_TRACE (value.toString());
        VeltoAudioProcessor processor;
        processor.valueTreeState->getParameter (ParameterIds::mix)->setValueNotifyingHost (0.25f);

        const auto blob = stateWithMix (value);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

        const auto mix = processor.valueTreeState->getRawParameterValue (ParameterIds::mix)->load();
        EXPECT_TRUE (std::isfinite (mix));
        EXPECT_FLOAT_EQ (mix, 100.0f);
    }
}

TEST (DamagedInput, ASettingsFileThatIsNotUtf8TextIsDiscarded)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    EditorSettings::setFolderOverride (folder.getFile().getFullPathName());
    const auto file = EditorSettings::options().getDefaultFile();

    const juce::String readable = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"sizeRatio\" val=\"0.75\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (file.replaceWithText (readable));
    EditorSettings::discardUnreadableFile();
    EXPECT_TRUE (file.existsAsFile()) << "a file the editor wrote is kept";

    // The bytes that made JUCE's reader overrun: a tag cut short by bytes 0xff.
    juce::MemoryBlock damaged (readable.toRawUTF8(), 60);
    const unsigned char invalid[] = { 0xff, 0xff, 0xff, 0xff };
    damaged.append (invalid, sizeof (invalid));
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
    EditorSettings::discardUnreadableFile();
    EXPECT_FALSE (file.existsAsFile());

    // Text the editor never writes, on which JUCE's reader can loop for ever.
    for (const char* foreign : { "<?xml version=\"1.0\"?>\n<PROPERTIES><?x e=\"1\"?></PROPERTIES>\n",
                                 "<?xml version=\"1.0\"?>\n<PROPERTIES><!-- note --></PROPERTIES>\n" })
    {
        SCOPED_TRACE (foreign);
        ASSERT_TRUE (file.replaceWithText (foreign));
        EditorSettings::discardUnreadableFile();
        EXPECT_FALSE (file.existsAsFile());
    }

    EditorSettings::setFolderOverride ({});
    folder.getFile().deleteRecursively();
}
