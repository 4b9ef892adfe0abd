#pragma once

#include <juce_core/juce_core.h>

/** The name under which JUCE's LV2 client publishes a parameter, relative to the plug-in's
    URI plus ":": the parameter ID with URL escapes, and any character that cannot stand in
    a Turtle name as "_" ("poweR power" becomes "poweR_20power"). The client writes the
    bundle's description and reads the host's patch:Set messages by this name. */
juce::String lv2PropertyIri (const juce::String& parameterId);

/** The full URI of the parameter's property: "<plug-in URI>:<IRI>". */
juce::String lv2PropertyUri (const juce::String& pluginUri, const juce::String& parameterId);
