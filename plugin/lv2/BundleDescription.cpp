/*
 * Builds the Turtle text of an LV2 bundle from facts read off a live processor. korvaFacts gathers
 * names, channel counts, control port ranges and the default preset into one PluginFacts;
 * pluginDescription turns that into the text of dsp.ttl without touching the disk, while
 * editManifest and editUiDescription patch a given text in place. writeBundle ties these together
 * and is where files are read and written, so the facts must be complete before it is called. The
 * edits go through replaceAfter, which fails on text it does not find, and the first failure stops
 * the rest. Manifest and dsp.ttl draw on the same facts, which keeps port symbols and default
 * values equal in both.
 */
#include "BundleDescription.h"

#include "../DriveTypeSettings.h"
#include "../Parameters.h"

namespace BundleDescription
{
namespace
{
juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled first: done later, that step would also double the ones added for
    // quotes and line breaks. The text a"b comes out as "a\"b", outer quotes included.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}

/** A number as a Turtle decimal literal ("-36.0", "0.5"). */
juce::String number (float value)
{
    auto text = juce::String (value);
    // Without a point or an exponent Turtle would read an integer, so the text 4 becomes 4.0. Text
    // with an exponent stays as it is, since 1e-5.0 would not parse.
    return text.containsAnyOf (".eE") ? text : text + ".0";
}

juce::String designationOf (juce::AudioChannelSet::ChannelType type)
{
    switch (type)
    {
        case juce::AudioChannelSet::left: return "pg:left";
        case juce::AudioChannelSet::right: return "pg:right";
        case juce::AudioChannelSet::centre: return "pg:center";
        // An empty string means no designation; pluginDescription then leaves that line out for
        // the channel.
        default: return {};
    }
}

std::vector<juce::String> designationsOf (const juce::AudioProcessor::Bus* bus)
{
    // Channels without a designation still get an entry, so that index n stays channel n. A null
    // bus gives an empty list.
    std::vector<juce::String> designations;

    if (bus != nullptr)
        for (int channel = 0; channel < bus->getNumberOfChannels(); ++channel)
            designations.push_back (designationOf (bus->getCurrentLayout().getTypeOfChannel (channel)));

    return designations;
}

// Positions count from 1 and the table from 0, so position 1 reads driveTypeTable[0]. The range is
// not checked here: the caller has to stay within the table.
juce::String driveTypeLabel (int position)
{
    return juce::String (position) + " (ratio " + juce::String (driveTypeTable[position - 1].ratio, 0) + ":1)";
}

// `port` and `parameter` must belong together: symbol and unit come from the port's entry, while
// name, default and range come from the parameter.
ControlPortFacts controlFacts (const Lv2ControlPort& port, const juce::RangedAudioParameter& parameter)
{
    ControlPortFacts facts;
    facts.symbol = port.symbol;
    facts.name = parameter.getName (64);
    // JUCE keeps the default normalised from 0 to 1, while the port carries real units: in a
    // linear range from -60 to 0, a default of 0.5 is written as -30.
    facts.defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    facts.minimum = parameter.getNormalisableRange().start;
    facts.maximum = parameter.getNormalisableRange().end;
    // A null unit becomes the empty string, which pluginDescription takes to mean that no unit
    // line is written.
    facts.unit = port.unit != nullptr ? port.unit : "";
    facts.toggled = parameter.isBoolean();

    if (juce::String (port.parameterId) == ParameterIds::driveType)
    {
        facts.integer = true;

        // The loop bound has to agree with the number of entries in driveTypeTable, because each
        // pass reads one of them for its label.
        for (int position = 1; position <= 6; ++position)
            facts.scalePoints.push_back ({ static_cast<float> (position), driveTypeLabel (position) });
    }

    return facts;
}

/** Replaces the first `from` after `anchor` with `to`, or says what it missed. */
juce::Result replaceAfter (juce::String& text, const juce::String& anchor, const juce::String& from, const juce::String& to)
{
    const auto anchorAt = text.indexOf (anchor);

    if (anchorAt < 0)
        return juce::Result::fail ("no \"" + anchor.trim() + "\" in the bundle description");

    // The search starts behind the anchor's last character, so an equal `from` earlier in the text
    // is left alone. In "B A B B" with anchor "A" at 2, the search for "B" starts at 3 and changes
    // the one at 4.
    const auto at = text.indexOf (anchorAt + anchor.length(), from);

    // Both failures return before `text` is touched, so a failed call leaves it as it was.
    if (at < 0)
        return juce::Result::fail ("no \"" + from.trim() + "\" after \"" + anchor.trim() + "\" in the bundle description");

    text = text.replaceSection (at, from.length(), to);
    return juce::Result::ok();
}

void writePort (juce::String& out, const juce::StringArray& lines)
{
    out << "\t[\n";

    // Each line gets a semicolon, the last one too, which Turtle accepts before the closing
    // bracket. No line break follows the bracket, because the caller adds either a comma or the
    // final full stop.
    for (const auto& line : lines)
        out << "\t\t" << line << " ;\n";

    out << "\t]";
}
} // namespace

PluginFacts korvaFacts (juce::AudioProcessor& processor, const juce::String& pluginUri, const juce::MemoryBlock& defaultState)
{
    PluginFacts facts;
    facts.pluginUri = pluginUri;
    facts.uiUri = pluginUri + ":UI";
    facts.name = JucePlugin_Name;
    facts.description = JucePlugin_Desc;
    facts.version = JucePlugin_VersionString;
    facts.maintainer = JucePlugin_Manufacturer;
    facts.homepage = JucePlugin_ManufacturerWebsite;
    facts.pluginClass = "lv2:CompressorPlugin";
    // These are totals over all buses, while the designations below cover bus 0 alone; channels
    // past its end are written without one.
    facts.layout = { static_cast<uint32_t> (processor.getTotalNumInputChannels()),
                     static_cast<uint32_t> (processor.getTotalNumOutputChannels()) };
    facts.inputDesignations = designationsOf (processor.getBus (true, 0));
    facts.outputDesignations = designationsOf (processor.getBus (false, 0));

    // Entry i of this list must be the parameter of lv2ControlPorts[i]: the loop pairs them by
    // index and dereferences each pointer without a test.
    const auto parameters = lv2ControlPortParameters (processor);

    for (size_t i = 0; i < parameters.size(); ++i)
        facts.controls.push_back (controlFacts (lv2ControlPorts[i], *parameters[i]));

    facts.presetUri = pluginUri + ":preset1";
    facts.presetLabel = "Default";
    // This is JUCE's own base-64 form, which puts the byte count before the data, so the text of a
    // standard encoder cannot take its place.
    facts.presetState = defaultState.toBase64Encoding();
    return facts;
}

juce::String pluginDescription (const PluginFacts& facts)
{
    juce::String out;
    // The plug prefix is the plug-in's URI with a colon added, so plug:input_group_1 stands for
    // that URI followed by :input_group_1. The audio ports, pg:mainInput and pg:mainOutput refer
    // to the groups by these names, so a renamed group has to change there as well.
    out << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix plug:  <" << facts.pluginUri << ":> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n"
           "plug:input_group_1\n"
           "\ta pg:InputGroup ;\n"
           "\tlv2:name \"Input\" ;\n"
           "\tlv2:symbol \"input_group_1\" .\n"
           "\n"
           "plug:output_group_1\n"
           "\ta pg:OutputGroup ;\n"
           "\tlv2:name \"Output\" ;\n"
           "\tlv2:symbol \"output_group_1\" .\n"
           "\n";

    const auto versionParts = juce::StringArray::fromTokens (facts.version, ".", "");
    // Counted from the back: in "1.4.2", 2 picks the 4 as minor version and 1 picks the 2 as micro
    // version. JUCE's StringArray gives an empty string for an index outside it, so a version of
    // "3" yields 0 as minor version.
    const auto versionPart = [&] (int fromBack) { return versionParts[versionParts.size() - fromBack].getIntValue(); };

    // The property the state and the presets keep the plug-in's state under (JUCE's
    // client names it); validators want every property used to be defined.
    out << "<" << facts.pluginUri << ":StateString>\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"KORVA state\" ;\n"
        << "\trdfs:comment \"The plug-in's whole state, as JUCE's base-64 text of its host-state blob.\" .\n"
        << "\n";

    // A doap:Project too: the maintainer and release below describe a project.
    out << "<" << facts.pluginUri << ">\n"
        << "\ta lv2:Plugin , doap:Project" << (facts.pluginClass.isNotEmpty() ? " , " + facts.pluginClass : juce::String()) << " ;\n"
        << "\tui:ui <" << facts.uiUri << "> ;\n"
        << "\tdoap:name " << quoted (facts.name) << " ;\n";

    if (facts.description.isNotEmpty())
        out << "\tdoap:description " << quoted (facts.description) << " ;\n";

    out << "\tlv2:minorVersion " << versionPart (2) << " ;\n"
        << "\tlv2:microVersion " << versionPart (1) << " ;\n"
        << "\tdoap:maintainer [\n"
        << "\t\ta foaf:Person ;\n"
        << "\t\tfoaf:name " << quoted (facts.maintainer) << " ;\n"
        << "\t\tfoaf:homepage <" << facts.homepage << "> ;\n"
        << "\t] ;\n"
        << "\tdoap:release [\n"
        << "\t\ta doap:Version ;\n"
        << "\t\tdoap:revision " << quoted (facts.version) << " ;\n"
        << "\t] ;\n"
        // Nothing is required: without a URID map the plug-in maps its own, without the
        // options the block length has a default, and blocks longer than the one prepared
        // for are processed in pieces.
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tpg:mainInput plug:input_group_1 ;\n"
        << "\tpg:mainOutput plug:output_group_1 ;\n"
        << "\tlv2:port\n";

    // The ports collect in a string of their own, so that its being empty tells `separator` that
    // no comma is due yet. It has to be called once before each writePort; two ports without a
    // comma between them are not valid Turtle.
    juce::String ports;
    const auto separator = [&ports] { ports << (ports.isEmpty() ? "" : " ,\n"); };

    // Port indices come from `layout` and not from the order of writing, so moving a block of
    // ports in this text does not renumber them.
    for (const auto isInput : { true, false })
    {
        const auto count = isInput ? facts.layout.numAudioInputs : facts.layout.numAudioOutputs;
        const auto& designations = isInput ? facts.inputDesignations : facts.outputDesignations;

        for (uint32_t channel = 0; channel < count; ++channel)
        {
            // Channels count from 0 but symbols and names from 1, so input channel 0 is
            // audio_in_1. LV2 identifies a port by its symbol, so renaming one can break saved
            // sessions.
            juce::StringArray lines {
                isInput ? "a lv2:InputPort , lv2:AudioPort" : "a lv2:OutputPort , lv2:AudioPort",
                "lv2:index " + juce::String (isInput ? facts.layout.audioInput (channel) : facts.layout.audioOutput (channel)),
                "lv2:symbol " + quoted ((isInput ? "audio_in_" : "audio_out_") + juce::String (channel + 1)),
                "lv2:name " + quoted ((isInput ? "Audio In " : "Audio Out ") + juce::String (channel + 1)),
                juce::String ("pg:group plug:") + (isInput ? "input_group_1" : "output_group_1"),
            };

            // The length is tested before the entry is read, since the list may be shorter than
            // the channel count.
            if (channel < designations.size() && designations[channel].isNotEmpty())
                lines.add ("lv2:designation " + designations[channel]);

            separator();
            writePort (ports, lines);
        }
    }

    // The client's event ports: host transport and MIDI in, state notifications out. A host
    // that leaves them unconnected loses nothing of the audio or the parameters.
    const auto atomSize = "rsz:minimumSize 8552";
    separator();
    writePort (ports, { "a lv2:InputPort , atom:AtomPort", "atom:bufferType atom:Sequence", "atom:supports midi:MidiEvent , time:Position",
                        "lv2:designation lv2:control", "lv2:index " + juce::String (facts.layout.atomInput()), "lv2:symbol \"in\"",
                        "lv2:name \"In\"", atomSize, "lv2:portProperty lv2:connectionOptional" });
    separator();
    writePort (ports, { "a lv2:OutputPort , atom:AtomPort", "atom:bufferType atom:Sequence", "atom:supports patch:Message",
                        "lv2:designation lv2:control", "lv2:index " + juce::String (facts.layout.atomOutput()), "lv2:symbol \"out\"",
                        "lv2:name \"Out\"", atomSize, "lv2:portProperty lv2:connectionOptional" });
    separator();
    // The value counts samples, hence the frame unit. DirectRun writes it only when the host has
    // connected the port, which is why the connection can be optional.
    writePort (ports, { "a lv2:OutputPort , lv2:ControlPort", "lv2:designation lv2:latency", "lv2:index " + juce::String (facts.layout.latency()),
                        "lv2:symbol \"latency\"", "lv2:name \"Latency\"",
                        "lv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI", "units:unit units:frame" });

    // The defaults match what DirectRun assumes for an unconnected port: not free-wheeling, and
    // enabled. It takes a value above 0.5 as on.
    for (const auto& [symbol, name, designation, index, defaultValue] :
         { std::tuple { "freeWheeling", "Free Wheeling", "lv2:freeWheeling", facts.layout.freeWheeling(), "0.0" },
           std::tuple { "enabled", "Enabled", "lv2:enabled", facts.layout.enabled(), "1.0" } })
    {
        separator();
        writePort (ports, { "a lv2:InputPort , lv2:ControlPort", juce::String ("lv2:designation ") + designation,
                            "lv2:index " + juce::String (index), "lv2:symbol " + quoted (symbol), "lv2:name " + quoted (name),
                            juce::String ("lv2:default ") + defaultValue, "lv2:minimum 0.0", "lv2:maximum 1.0",
                            "lv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI" });
    }

    for (uint32_t i = 0; i < facts.controls.size(); ++i)
    {
        // The position in `controls` sets the port index, so the list has to keep the order in
        // which the plug-in reads its control ports.
        const auto& control = facts.controls[i];
        juce::StringArray lines { "a lv2:InputPort , lv2:ControlPort",
                                  "lv2:index " + juce::String (facts.layout.control (i)),
                                  "lv2:symbol " + quoted (control.symbol),
                                  "lv2:name " + quoted (control.name),
                                  "lv2:default " + number (control.defaultValue),
                                  "lv2:minimum " + number (control.minimum),
                                  "lv2:maximum " + number (control.maximum) };

        // The fact holds the bare term: "db" is written as units:unit units:db.
        if (control.unit.isNotEmpty())
            lines.add ("units:unit units:" + control.unit);

        // Collected first so that a single lv2:portProperty line carries them all, for example
        // lv2:integer , lv2:enumeration. With none the line is left out, as a property without a
        // value would not parse.
        juce::StringArray properties;

        if (control.integer)
            properties.add ("lv2:integer");

        if (control.toggled)
            properties.add ("lv2:toggled");

        if (! control.scalePoints.empty())
        {
            properties.add ("lv2:enumeration");
            juce::StringArray points;

            for (const auto& point : control.scalePoints)
                points.add ("[ rdfs:label " + quoted (point.label) + " ; rdf:value " + number (point.value) + " ]");

            lines.add ("lv2:scalePoint " + points.joinIntoString (" , "));
        }

        if (! properties.isEmpty())
            lines.add ("lv2:portProperty " + properties.joinIntoString (" , "));

        separator();
        writePort (ports, lines);
    }

    // The full stop ends the statement that began with the plug-in's URI. The atom, latency and
    // designated ports are written unconditionally, so the list before it cannot be empty.
    out << ports << " .\n";
    return out;
}

// Meant for the client's untouched text: once the empty label has been filled in, a second call no
// longer finds it and fails. If the second edit fails, `manifest` already holds the new label, so
// the caller has to discard the text.
juce::Result editManifest (juce::String& manifest, const PluginFacts& facts)
{
    // The line break is part of the anchor: it matches where the URI ends its line, not a mention
    // with other text behind it.
    const auto preset = "<" + facts.presetUri + ">\n";

    if (auto result = replaceAfter (manifest, preset, "\trdfs:label \"\" ;\n", "\trdfs:label " + quoted (facts.presetLabel) + " ;\n");
        result.failed())
        return result;

    // Programs do nothing here, so a preset named "Default" restores the state of a new
    // instance, as the editor's "Default" preset does, and sets the control ports to it.
    juce::StringArray portValues;

    for (const auto& control : facts.controls)
        portValues.add ("[ lv2:symbol " + quoted (control.symbol) + " ; pset:value " + number (control.defaultValue) + " ]");

    // Without controls the lv2:port part is dropped whole, since Turtle allows no empty list
    // there. The new text relies on the prefixes lv2, pset and state being declared in the
    // manifest, as nothing here adds them.
    return replaceAfter (manifest,
                         preset,
                         "\tstate:state [ <" + facts.pluginUri + ":Program> \"0\"^^xsd:int ; ] .\n",
                         (portValues.isEmpty() ? juce::String() : "\tlv2:port " + portValues.joinIntoString (" ,\n\t\t") + " ;\n")
                             + "\tstate:state [ <" + facts.pluginUri + ":StateString> " + quoted (facts.presetState) + " ; ] .\n");
}

juce::Result editUiDescription (juce::String& uiDescription)
{
    // Two lines in the client's ui.ttl put terms where they do not belong, which LV2's
    // validator reports: ui:noUserResize is a feature, not extension data, and
    // opts:interface is extension data, not a feature. The UI offers both the same way
    // without them (the client answers for every interface it has).
    if (auto result = replaceAfter (uiDescription, "\tlv2:extensionData\n", "\t\tui:noUserResize ,\n", {}); result.failed())
        return result;

    // The pattern includes the comma behind the term, so cutting it leaves a well-formed list. A
    // term standing last in its list would not match and is reported as an error.
    return replaceAfter (uiDescription, "\tlv2:optionalFeature\n", "\t\topts:interface ,\n", {});
}

juce::Result writeBundle (const juce::File& bundleFolder, const PluginFacts& facts)
{
    const auto manifestFile = bundleFolder.getChildFile ("manifest.ttl");
    auto manifest = manifestFile.loadFileAsString();

    // loadFileAsString gives an empty string for a file it cannot open, so a missing file and an
    // empty one end in the same error.
    if (manifest.isEmpty())
        return juce::Result::fail ("cannot read " + manifestFile.getFullPathName());

    if (auto result = editManifest (manifest, facts); result.failed())
        return juce::Result::fail ("manifest.ttl: " + result.getErrorMessage());

    // Reached only after both edits succeeded, so a failed edit leaves the file as it was. The
    // arguments ask for UTF-8 without a byte order mark and for plain line feeds on every
    // platform.
    if (! manifestFile.replaceWithText (manifest, false, false, "\n"))
        return juce::Result::fail ("cannot write " + manifestFile.getFullPathName());

    // The client writes ui.ttl only for a plug-in with an editor.
    if (const auto uiFile = bundleFolder.getChildFile ("ui.ttl"); uiFile.existsAsFile())
    {
        auto uiDescription = uiFile.loadFileAsString();

        // manifest.ttl is already rewritten at this point, so after a failure here the client's
        // files have to be generated again before another try.
        if (auto result = editUiDescription (uiDescription); result.failed())
            return juce::Result::fail ("ui.ttl: " + result.getErrorMessage());

        if (! uiFile.replaceWithText (uiDescription, false, false, "\n"))
            return juce::Result::fail ("cannot write " + uiFile.getFullPathName());
    }

    const auto descriptionFile = bundleFolder.getChildFile ("dsp.ttl");

    // Replaced whole, without reading the old content, so this step does not depend on what the
    // client wrote there.
    if (! descriptionFile.replaceWithText (pluginDescription (facts), false, false, "\n"))
        return juce::Result::fail ("cannot write " + descriptionFile.getFullPathName());

    return juce::Result::ok();
}
} // namespace BundleDescription
