#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The decimal number that a text starts with, read as JUCE's String::getDoubleValue reads
    it (leading blanks and a sign allowed, anything after the number ignored, a full stop as
    the decimal point whatever the locale), or nothing when the text starts with no number
    or names one that a double cannot hold. JUCE's own reader is not used on text from a
    file or a host: its exponent overflows (undefined behaviour) on an absurdly long one. */
std::optional<double> numberAtStartOf (const juce::String& text);
