#pragma once

#include "Lv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What KORVA's LV2 bundle says about itself.

    JUCE's LV2 client writes three files when the bundle is built: manifest.ttl, ui.ttl and
    dsp.ttl. Its dsp.ttl publishes the parameters as patch properties only, which most
    hosts cannot show or automate, and requires features that some hosts do not give. So
    dsp.ttl is ours: the same plug-in, UI and audio, atom and designated ports as the
    client serves, with optional features where our entry points cope without them, the
    atom and designated ports optional to connect, and the parameters as control ports.

    Of the client's ui.ttl we keep everything but two terms listed where LV2's vocabulary
    does not allow them (see editUiDescription).

    Of the client's manifest.ttl we keep everything but its preset of program 0, which
    recalls a program that changes nothing and has an empty label: it becomes "Default",
    with the state of a new instance and its control port values. That edit looks for the
    exact text it changes and fails when it is missing, so another JUCE version stops the
    build instead of shipping a description without it. */
namespace BundleDescription
{
struct ScalePoint
{
    float value;
    juce::String label;
};

struct ControlPortFacts
{
    juce::String symbol, name;
    float defaultValue = 0, minimum = 0, maximum = 1;
    juce::String unit; // a term of the LV2 units vocabulary, or empty
    bool integer = false, toggled = false;
    std::vector<ScalePoint> scalePoints; // a non-empty list makes the port an enumeration
};

struct PluginFacts
{
    juce::String pluginUri, uiUri, name, description, version, maintainer, homepage;
    juce::String pluginClass; // added to lv2:Plugin, for example "lv2:CompressorPlugin"

    Lv2PortLayout layout;
    std::vector<juce::String> inputDesignations, outputDesignations; // per channel, may be empty
    std::vector<ControlPortFacts> controls;                          // in port order

    /** The preset of program 0: its URI, label and the state it restores (the client's
        state string, a host-state blob in JUCE's base-64 text). */
    juce::String presetUri, presetLabel, presetState;
};

/** KORVA's facts, read from a new processor and its state. */
PluginFacts korvaFacts (juce::AudioProcessor& processor, const juce::String& pluginUri, const juce::MemoryBlock& defaultState);

/** The text of dsp.ttl. */
juce::String pluginDescription (const PluginFacts& facts);

/** Applies our edits to the text of the client's manifest.ttl. */
juce::Result editManifest (juce::String& manifest, const PluginFacts& facts);

/** Applies our edits to the text of the client's ui.ttl. */
juce::Result editUiDescription (juce::String& uiDescription);

/** Edits manifest.ttl and ui.ttl and writes dsp.ttl in `bundleFolder`. */
juce::Result writeBundle (const juce::File& bundleFolder, const PluginFacts& facts);
} // namespace BundleDescription
