/*
 * Derives a parameter's property name by URL-escaping its ID and then swapping each character that
 * a name cannot hold for an underscore, one for one.
 */
#include "PropertyIri.h"

namespace
{
bool isNameStart (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetter (c) || c == '_';
}

bool isNameCharacter (juce::juce_wchar c)
{
    return isNameStart (c) || juce::CharacterFunctions::isDigit (c) || c == '-';
}
} // namespace

juce::String lv2PropertyIri (const juce::String& parameterId)
{
    // After the URL escapes the text is plain ASCII, so ASCII name rules are enough.
    const auto escaped = juce::URL::addEscapeChars (parameterId, true);
    juce::String iri;

    for (auto p = escaped.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // The stricter start rule applies only while iri is still empty: "2nd gain" is escaped to
        // "2nd%20gain" and ends as "_nd_20gain".
        const auto allowed = iri.isEmpty() ? isNameStart (c) : isNameCharacter (c);
        iri += allowed ? juce::String::charToString (c) : juce::String ("_");
    }

    return iri;
}

juce::String lv2PropertyUri (const juce::String& pluginUri, const juce::String& parameterId)
{
    return pluginUri + ":" + lv2PropertyIri (parameterId);
}
