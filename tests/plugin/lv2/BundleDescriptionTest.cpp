/*
 * Exercises the edits that BundleDescription makes to the Turtle text of an LV2 bundle, and the
 * facts it collects from a processor. The manifest and UI tests edit a copy of sample text in
 * place and compare the whole result, or expect a failure when a passage the edit relies on is
 * absent. The last test builds a real processor and checks it against a table written by hand, so
 * a changed parameter must be changed here too.
 */
#include "plugin/lv2/BundleDescription.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Abridged from what JUCE 7.0.5's LV2 client writes for KORVA.
const juce::String juceManifest = "<urn:vantrell:korva>\n"
                                  "\ta lv2:Plugin ;\n"
                                  "\trdfs:seeAlso <dsp.ttl> .\n"
                                  "\n"
                                  "<urn:vantrell:korva:preset1>\n"
                                  "\ta pset:Preset ;\n"
                                  "\tlv2:appliesTo <urn:vantrell:korva> ;\n"
                                  "\trdfs:label \"\" ;\n"
                                  "\tstate:state [ <urn:vantrell:korva:Program> \"0\"^^xsd:int ; ] .\n";

// Filled in by hand, so the manifest tests depend on no processor. Two controls are the fewest
// that show both separators in the port list: a comma after the first entry, a semicolon after the
// last.
BundleDescription::PluginFacts testFacts()
{
    BundleDescription::PluginFacts facts;
    facts.pluginUri = "urn:vantrell:korva";
    facts.presetUri = "urn:vantrell:korva:preset1";
    facts.presetLabel = "Default";
    facts.presetState = "8.abc";
    facts.controls = { { "predrive", "PreAmp", -36.0f, -48.0f, -15.0f, "db" }, { "mix", "Mix", 100.0f, 0.0f, 100.0f, "pc" } };
    return facts;
}

TEST (BundleDescription, TheProgramPresetBecomesTheDefaultStateWithItsPortValues)
{
    auto manifest = juceManifest;
    ASSERT_TRUE (BundleDescription::editManifest (manifest, testFacts()).wasOk());
    // Comparing the full text also catches a change outside the replaced passages. Each control
    // contributes only its symbol and default: predrive appears as -36.0, its range of -48 to -15
    // not at all.
    EXPECT_EQ (manifest, juceManifest.replace ("rdfs:label \"\"", "rdfs:label \"Default\"")
                             .replace ("\tstate:state [ <urn:vantrell:korva:Program> \"0\"^^xsd:int ; ] .\n",
                                       "\tlv2:port [ lv2:symbol \"predrive\" ; pset:value -36.0 ] ,\n"
                                       "\t\t[ lv2:symbol \"mix\" ; pset:value 100.0 ] ;\n"
                                       "\tstate:state [ <urn:vantrell:korva:StateString> \"8.abc\" ; ] .\n"));
}

TEST (BundleDescription, TextThatJuceNoLongerWritesStopsTheEdit)
{
    // Each row holds a passage, what stands in its place, and how the error must begin. In the
    // second row a label that is already filled in is refused, not overwritten.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "<urn:vantrell:korva:preset1>", "<urn:vantrell:korva:preset_1>", "no \"<urn:vantrell:korva:preset1>\"" },
        { "\trdfs:label \"\" ;", "\trdfs:label \"Program 1\" ;", "no \"rdfs:label \"\" ;\" after" },
        { ":Program> \"0\"^^xsd:int", ":Program> 0", "no \"state:state" },
    };

    for (const auto& [written, writtenInstead, named] : cases)
    {
        SCOPED_TRACE (written);
        auto text = juceManifest.replace (written, writtenInstead);
        const auto result = BundleDescription::editManifest (text, testFacts());
        // Had the replacement matched nothing, the edit would succeed and fail the test here, so a
        // mistyped passage cannot pass unnoticed.
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith (named)) << result.getErrorMessage();
    }
}

TEST (BundleDescription, TheUiDescriptionLosesOnlyTheTwoMisplacedTerms)
{
    // Abridged from the client's ui.ttl for KORVA on Linux.
    const juce::String juceUi = "<urn:vantrell:korva:UI>\n"
                                "\tlv2:extensionData\n"
                                "\t\tui:idleInterface ,\n"
                                "\t\topts:interface ,\n"
                                "\t\tui:noUserResize ,\n"
                                "\t\tui:resize ;\n"
                                "\n"
                                "\tlv2:optionalFeature\n"
                                "\t\tui:noUserResize ,\n"
                                "\t\topts:interface ,\n"
                                "\t\topts:options ;\n";

    auto text = juceUi;
    ASSERT_TRUE (BundleDescription::editUiDescription (text).wasOk());
    // Both terms occur in both lists, yet each is dropped from just one: ui:noUserResize from
    // extensionData, opts:interface from optionalFeature. The edit must tell the lists apart.
    EXPECT_EQ (text, "<urn:vantrell:korva:UI>\n"
                     "\tlv2:extensionData\n"
                     "\t\tui:idleInterface ,\n"
                     "\t\topts:interface ,\n"
                     "\t\tui:resize ;\n"
                     "\n"
                     "\tlv2:optionalFeature\n"
                     "\t\tui:noUserResize ,\n"
                     "\t\topts:options ;\n");

    // Another JUCE's text stops the build rather than ship a description left unedited.
    text = juceUi.replace ("\t\topts:interface ,\n\t\topts:options", "\t\topts:options");
    EXPECT_TRUE (BundleDescription::editUiDescription (text).failed());
}

TEST (BundleDescription, ControlPortsDescribeTheParameters)
{
    VeltoAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto facts = BundleDescription::korvaFacts (processor, "urn:vantrell:korva", state);

    EXPECT_EQ (facts.layout.numAudioInputs, 2u);
    // Indices count from zero, so 9 leaves places 0 to 8 to the ports named in the message.
    EXPECT_EQ (facts.layout.control (0), 9u) << "after JUCE's audio, atom, latency, free-wheeling and enabled ports";
    EXPECT_EQ (facts.inputDesignations, (std::vector<juce::String> { "pg:left", "pg:right" }));
    EXPECT_EQ (facts.presetState, state.toBase64Encoding());

    struct Expected
    {
        const char* symbol;
        const char* name;
        float defaultValue, minimum, maximum;
        const char* unit;
        bool integer, toggled;
    };
    // The order counts, as row i is compared with control i. The stepped drive positions are
    // marked integer, the on/off switch toggled instead.
    const Expected expected[] = {
        { "predrive", "PreAmp", -36.0f, -48.0f, -15.0f, "db", false, false },
        { "postgain", "Post Gain", 0.0f, -24.0f, 24.0f, "db", false, false },
        { "mix", "Mix", 100.0f, 0.0f, 100.0f, "pc", false, false },
        { "drivetype", "Drive Switch", 1.0f, 1.0f, 6.0f, "", true, false },
        { "power", "Main Power", 1.0f, 0.0f, 1.0f, "", false, true },
    };

    // The loop indexes controls by the table's rows, so a shorter list must end the test here.
    ASSERT_EQ (facts.controls.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& control = facts.controls[i];
        SCOPED_TRACE (expected[i].symbol);
        EXPECT_EQ (control.symbol, expected[i].symbol);
        EXPECT_EQ (control.name, expected[i].name);
        EXPECT_FLOAT_EQ (control.defaultValue, expected[i].defaultValue);
        EXPECT_FLOAT_EQ (control.minimum, expected[i].minimum);
        EXPECT_FLOAT_EQ (control.maximum, expected[i].maximum);
        EXPECT_EQ (control.unit, expected[i].unit);
        EXPECT_EQ (control.integer, expected[i].integer);
        EXPECT_EQ (control.toggled, expected[i].toggled);
    }

    // Index 3 is drivetype. Its whole positions from 1 to 6 give six scale points; the size is
    // asserted first because front() and back() need a non-empty vector.
    const auto& positions = facts.controls[3].scalePoints;
    ASSERT_EQ (positions.size(), 6u);
    EXPECT_EQ (positions.front().label, "1 (ratio 2:1)");
    EXPECT_EQ (positions.back().label, "6 (ratio 10:1)");
    EXPECT_FLOAT_EQ (positions.back().value, 6.0f);
}
} // namespace
