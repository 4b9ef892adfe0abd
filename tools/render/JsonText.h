#pragma once

#include <juce_core/juce_core.h>

/** File names are bytes, not always UTF-8 (a Latin-1 name from an old archive). A JSON report
    must hold valid UTF-8, and the exact name must stay recoverable: `key` gets the name with
    each byte that is not part of valid UTF-8 replaced by U+FFFD, and, only for such a name,
    `key` + "Bytes" gets every byte of it as the character of that code (U+0000 to U+00FF:
    Latin-1), from which a script gets the name back byte for byte. */
void setNameProperty (juce::DynamicObject& object, const juce::String& key, const juce::String& name);

/** The text with every byte outside valid UTF-8 replaced by U+FFFD. */
juce::String validUtf8 (const juce::String& text);
