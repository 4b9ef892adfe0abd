#pragma once

#include <juce_core/juce_core.h>

/** What our LV2 bundle says about itself beyond what JUCE's LV2 client writes.

    The client writes manifest.ttl and dsp.ttl from fixed text: an empty label on the
    preset of program 0, which recalls a program that changes nothing, the manufacturer's e-mail as an IRI (an empty one, "<>", which
    hosts resolve to the file's own path), the plug-in only as a generic lv2:Plugin and no
    units. These edits fix that text in place. Each edit looks for the exact text it
    changes and fails when it is missing, so that another JUCE version stops the build
    instead of shipping a description without them. */
namespace BundleDescription
{
struct Edits
{
    juce::String pluginUri;

    /** The preset of program 0, its label and the state it restores instead of the
        program (the client's state string: a host-state blob in JUCE's base-64 text). */
    juce::String presetUri, presetLabel, presetState;

    /** Added to the plug-in's classes, for example "lv2:CompressorPlugin". */
    juce::String pluginClass;

    /** Property IRI (relative to "plug:") and unit (for example "units:db"). */
    std::vector<std::pair<juce::String, juce::String>> units;
};

/** The edits for KORVA's bundle; `defaultState` is the host-state blob of a new instance. */
Edits korvaEdits (const juce::String& pluginUri, const juce::MemoryBlock& defaultState);

/** Applies the edits to the text of manifest.ttl. */
juce::Result editManifest (juce::String& manifest, const Edits& edits);

/** Applies the edits to the text of dsp.ttl. */
juce::Result editPluginDescription (juce::String& description, const Edits& edits);

/** Applies the edits to the manifest.ttl and dsp.ttl files in `bundleFolder`. */
juce::Result editBundle (const juce::File& bundleFolder, const Edits& edits);
} // namespace BundleDescription
