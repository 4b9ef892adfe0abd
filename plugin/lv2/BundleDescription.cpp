#include "BundleDescription.h"

#include "../Parameters.h"
#include "PropertyIri.h"

namespace BundleDescription
{
namespace
{
juce::Result missing (const juce::String& what, const juce::String& after = {})
{
    return juce::Result::fail ("no \"" + what.trim() + "\"" + (after.isEmpty() ? "" : " after \"" + after.trim() + "\"")
                               + " in the bundle description");
}

/** Replaces the first `from` (after `anchor`, when there is one) with `to`. */
juce::Result replaceAfter (juce::String& text, const juce::String& anchor, const juce::String& from, const juce::String& to)
{
    const auto anchorAt = anchor.isEmpty() ? 0 : text.indexOf (anchor);

    if (anchorAt < 0)
        return missing (anchor);

    const auto at = text.indexOf (anchorAt + anchor.length(), from);

    if (at < 0)
        return missing (from, anchor);

    text = text.replaceSection (at, from.length(), to);
    return juce::Result::ok();
}

juce::Result editFile (const juce::File& file, juce::Result (*edit) (juce::String&, const Edits&), const Edits& edits)
{
    auto text = file.loadFileAsString();

    if (text.isEmpty())
        return juce::Result::fail ("cannot read " + file.getFullPathName());

    if (auto result = edit (text, edits); result.failed())
        return juce::Result::fail (file.getFileName() + ": " + result.getErrorMessage());

    if (! file.replaceWithText (text, false, false, "\n"))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    return juce::Result::ok();
}
} // namespace

Edits korvaEdits (const juce::String& pluginUri, const juce::MemoryBlock& defaultState)
{
    return { pluginUri,
             pluginUri + ":preset1",
             "Default",
             defaultState.toBase64Encoding(),
             "lv2:CompressorPlugin",
             { { lv2PropertyIri (ParameterIds::preDrive), "units:db" },
               { lv2PropertyIri (ParameterIds::postGain), "units:db" },
               { lv2PropertyIri (ParameterIds::mix), "units:pc" } } };
}

juce::Result editManifest (juce::String& manifest, const Edits& edits)
{
    const auto preset = "<" + edits.presetUri + ">\n";

    if (auto result = replaceAfter (manifest, preset, "\trdfs:label \"\" ;\n", "\trdfs:label \"" + edits.presetLabel + "\" ;\n");
        result.failed())
        return result;

    // Programs do nothing here, so a preset named "Default" restores the state of a new
    // instance, as the editor's "Default" preset does. The client reads either form.
    return replaceAfter (manifest,
                         preset,
                         "\tstate:state [ <" + edits.pluginUri + ":Program> \"0\"^^xsd:int ; ] .\n",
                         "\tstate:state [ <" + edits.pluginUri + ":StateString> \"" + edits.presetState + "\" ; ] .\n");
}

juce::Result editPluginDescription (juce::String& description, const Edits& edits)
{
    // An empty mailbox is an empty IRI: left out, as there is no address to give.
    if (auto result = replaceAfter (description, "\tdoap:maintainer [\n", "\t\tfoaf:mbox <> ;\n", {}); result.failed())
        return result;

    if (auto result = replaceAfter (description,
                                    "\n<" + edits.pluginUri + ">\n",
                                    "\ta lv2:Plugin ;\n",
                                    "\ta lv2:Plugin , " + edits.pluginClass + " ;\n");
        result.failed())
        return result;

    for (const auto& [iri, unit] : edits.units)
    {
        const auto declaration = "plug:" + iri + "\n\ta lv2:Parameter ;\n";

        if (auto result = replaceAfter (description, {}, declaration, declaration + "\tunits:unit " + unit + " ;\n");
            result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result editBundle (const juce::File& bundleFolder, const Edits& edits)
{
    if (auto result = editFile (bundleFolder.getChildFile ("manifest.ttl"), editManifest, edits); result.failed())
        return result;

    return editFile (bundleFolder.getChildFile ("dsp.ttl"), editPluginDescription, edits);
}
} // namespace BundleDescription
