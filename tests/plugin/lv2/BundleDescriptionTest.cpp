#include "plugin/lv2/BundleDescription.h"
#include "plugin/lv2/PropertyIri.h"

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

const juce::String juceDescription = "plug:predrive\n"
                                     "\ta lv2:Parameter ;\n"
                                     "\trdfs:label \"PreAmp\" ;\n"
                                     "\tlv2:maximum -15 .\n"
                                     "\n"
                                     "plug:mix\n"
                                     "\ta lv2:Parameter ;\n"
                                     "\trdfs:label \"Mix\" ;\n"
                                     "\tlv2:maximum 100 .\n"
                                     "\n"
                                     "<urn:vantrell:korva>\n"
                                     "\tui:ui <urn:vantrell:korva:UI> ;\n"
                                     "\ta lv2:Plugin ;\n"
                                     "\tdoap:maintainer [\n"
                                     "\t\ta foaf:Person ;\n"
                                     "\t\tfoaf:name \"Vantrell\" ;\n"
                                     "\t\tfoaf:mbox <> ;\n"
                                     "\t] ;\n"
                                     "\tpatch:writable\n"
                                     "\t\tplug:predrive ,\n"
                                     "\t\tplug:mix ;\n";

BundleDescription::Edits testEdits()
{
    return { "urn:vantrell:korva", "urn:vantrell:korva:preset1", "Default", "8.abc", "lv2:CompressorPlugin", { { "predrive", "units:db" }, { "mix", "units:pc" } } };
}

TEST (BundleDescription, EditsTheTextJuceWrites)
{
    auto manifest = juceManifest;
    ASSERT_TRUE (BundleDescription::editManifest (manifest, testEdits()).wasOk());
    EXPECT_EQ (manifest, juceManifest.replace ("rdfs:label \"\"", "rdfs:label \"Default\"")
                             .replace ("<urn:vantrell:korva:Program> \"0\"^^xsd:int", "<urn:vantrell:korva:StateString> \"8.abc\""));

    auto description = juceDescription;
    ASSERT_TRUE (BundleDescription::editPluginDescription (description, testEdits()).wasOk());
    EXPECT_EQ (description, juceDescription.replace ("\t\tfoaf:mbox <> ;\n", "")
                                .replace ("\ta lv2:Plugin ;", "\ta lv2:Plugin , lv2:CompressorPlugin ;")
                                .replace ("plug:predrive\n\ta lv2:Parameter ;\n", "plug:predrive\n\ta lv2:Parameter ;\n\tunits:unit units:db ;\n")
                                .replace ("plug:mix\n\ta lv2:Parameter ;\n", "plug:mix\n\ta lv2:Parameter ;\n\tunits:unit units:pc ;\n"));
}

TEST (BundleDescription, TextThatJuceNoLongerWritesStopsTheEdit)
{
    struct Case
    {
        bool inManifest;
        const char* written;
        const char* writtenInstead;
        const char* named;
    };
    const Case cases[] = {
        { true, "<urn:vantrell:korva:preset1>", "<urn:vantrell:korva:preset_1>", "no \"<urn:vantrell:korva:preset1>\"" },
        { true, "\trdfs:label \"\" ;", "\trdfs:label \"Program 1\" ;", "no \"rdfs:label \"\" ;\" after" },
        { true, ":Program> \"0\"^^xsd:int", ":Program> 0", "no \"state:state" },
        { false, "\t\tfoaf:mbox <> ;\n", "", "no \"foaf:mbox <> ;\" after \"doap:maintainer [\"" },
        { false, "\ta lv2:Plugin ;", "\ta lv2:InstrumentPlugin ;", "no \"a lv2:Plugin ;\" after \"<urn:vantrell:korva>\"" },
        { false, "plug:mix\n\ta lv2:Parameter ;", "plug:mix\n\ta lv2:Parameter , lv2:Other ;", "no \"plug:mix" },
    };

    for (const auto& edit : cases)
    {
        SCOPED_TRACE (edit.written);
        auto text = (edit.inManifest ? juceManifest : juceDescription).replace (edit.written, edit.writtenInstead);
        const auto result = edit.inManifest ? BundleDescription::editManifest (text, testEdits())
                                            : BundleDescription::editPluginDescription (text, testEdits());
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith (edit.named)) << result.getErrorMessage();
    }
}

TEST (BundleDescription, PropertyNamesFollowJuceEscaping)
{
    const std::pair<const char*, const char*> cases[] = {
        { "predrive", "predrive" },
        { "poweR power", "poweR_20power" },
        { "drive-type_2", "drive-type_2" },
        { "9lives", "_lives" },
        { "a/b", "a_2Fb" },
    };

    for (const auto& [id, iri] : cases)
        EXPECT_EQ (lv2PropertyIri (id), iri) << id;

    EXPECT_EQ (lv2PropertyUri ("urn:vantrell:korva", "poweR power"), "urn:vantrell:korva:poweR_20power");
}
} // namespace
