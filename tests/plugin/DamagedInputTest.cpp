// Settings files that the fuzzer found harmful: JUCE's XML reader overruns on invalid
// UTF-8 and loops for ever on some damaged processing instructions, and JUCE's settings
// reader crashes on an element nested after text inside a value.

#include <plugin/EditorSettings.h>

#include <gtest/gtest.h>

TEST (DamagedSettings, AFileTheEditorCannotHaveWrittenIsDiscarded)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("KORVA.settings");

    const juce::String readable = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"sizeRatio\" val=\"0.75\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (file.replaceWithText (readable));
    EditorSettings::discardUnreadableFile (file);
    EXPECT_TRUE (file.existsAsFile()) << "a file the editor wrote is kept";

    // The bytes that made JUCE's reader overrun: a tag cut short by bytes 0xff.
    juce::MemoryBlock damaged (readable.toRawUTF8(), 60);
    const unsigned char invalid[] = { 0xff, 0xff, 0xff, 0xff };
    damaged.append (invalid, sizeof (invalid));
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
    EditorSettings::discardUnreadableFile (file);
    EXPECT_FALSE (file.existsAsFile());

    // Text the editor never writes, on which JUCE's reader can loop for ever or crash.
    for (const char* foreign : { "<?xml version=\"1.0\"?>\n<PROPERTIES><?x e=\"1\"?></PROPERTIES>\n",
                                 "<?xml version=\"1.0\"?>\n<PROPERTIES><!-- note --></PROPERTIES>\n",
                                 "<PROPERTIES><VALUE name=\"sizeRatio\"><A>t<B><C/></B></A></VALUE></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"1\"><A/></VALUE></PROPERTIES>",
                                 // character references cut short at the end, or naming no character
                                 "<PROPERTIES><R>&#x", "<PROPERTIES><R>&#12", "<PROPERTIES><R>&amp",
                                 "<PROPERTIES><VALUE name=\"a\" val=\"&#xZZ;\"/></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"a\" val=\"&#0;\"/></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"a\" val=\"&#x110000;\"/></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"a\" val=\"&#xD800;\"/></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"a\" val=\"&#99999999999;\"/></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"a\" val=\"&bogus;\"/></PROPERTIES>" })
    {
        SCOPED_TRACE (foreign);
        ASSERT_TRUE (file.replaceWithText (foreign));
        EditorSettings::discardUnreadableFile (file);
        EXPECT_FALSE (file.existsAsFile());
    }

    // A value given as text instead of an attribute is harmless and stays, and so do the
    // character references an XML writer produces.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"sizeRatio\">0.75</VALUE>"
                                       "<VALUE name=\"note\" val=\"a&amp;b&lt;&gt;&quot;&apos;&#10;&#xe9;\"/></PROPERTIES>"));
    EditorSettings::discardUnreadableFile (file);
    ASSERT_TRUE (file.existsAsFile());
    const juce::PropertiesFile kept (file, EditorSettings::options());
    EXPECT_DOUBLE_EQ (kept.getDoubleValue (EditorSettings::sizeRatioKey), 0.75);
    EXPECT_EQ (kept.getValue ("note"), juce::String::fromUTF8 ("a&b<>\"'\n\xc3\xa9"));

    folder.getFile().deleteRecursively();
}

TEST (DamagedSettings, TheStoredScaleReadsEveryNumberAsJuceDoesAndNeverOverflows)
{
    const auto read = [] (const char* text)
    {
        juce::PropertySet settings;
        settings.setValue (EditorSettings::sizeRatioKey, juce::String::fromUTF8 (text));
        return EditorSettings::storedScale (settings, -7.0);
    };

    // What JUCE's own reader gives for any text that is a number in range.
    for (const char* number : { "0.5", "0.75", "1", "0.60000002384185791", "  +1.25", "\t0.3x", "-0.5", ".5", "5.", "2.5e-1", "1E1", "0.1e+1" })
    {
        SCOPED_TRACE (number);
        EXPECT_EQ (read (number), juce::String (number).getDoubleValue());
    }

    // No number, or none a double holds: the fallback (the editor then opens at its default).
    for (const char* notANumber : { "", "  ", "abc", "+", "-", "1e400", "1e44444444444444444444", "-1e-400000000000000000" })
    {
        SCOPED_TRACE (notANumber);
        EXPECT_EQ (read (notANumber), -7.0);
    }

    EXPECT_EQ (EditorSettings::storedScale (juce::PropertySet(), -7.0), -7.0) << "no stored scale";
}
