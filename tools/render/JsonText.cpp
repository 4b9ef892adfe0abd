/*
 * Makes names fit for JSON by walking their bytes and checking each UTF-8 sequence. Valid
 * sequences are copied and stray bytes replaced; comparing the result with the original then
 * decides whether the exact bytes must be stored as well.
 */
#include "JsonText.h"

namespace
{
/** The length of the valid UTF-8 sequence at `bytes` (no overlong forms, no surrogates, up to
    U+10FFFF), or 0 when the byte there does not start one. */
size_t sequenceLength (const juce::uint8* bytes, size_t available)
{
    const auto first = bytes[0];
    if (first < 0x80)
        return 1;

    size_t length = 0;
    juce::uint32 code = 0, smallest = 0;
    // The lead byte gives the length, the first bits of the code and the smallest code that needs
    // this length. For 0xc3 0xa9 the code starts as 3 and becomes (3 << 6) | 0x29 = 0xe9.
    if ((first & 0xe0) == 0xc0) length = 2, code = first & 0x1fu, smallest = 0x80;
    else if ((first & 0xf0) == 0xe0) length = 3, code = first & 0x0fu, smallest = 0x800;
    else if ((first & 0xf8) == 0xf0) length = 4, code = first & 0x07u, smallest = 0x10000;
    else return 0;

    if (available < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (bytes[i] & 0x3fu);
    }
    // The bytes 0xc0 0xaf decode to 0x2f, which is below 0x80 and fits in one byte: an overlong
    // form, so 0 is returned.
    if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

juce::String fromCodes (const std::vector<juce::juce_wchar>& codes)
{
    std::vector<juce::juce_wchar> terminated (codes);
    // CharPointer_UTF32 carries no length, so the string is read up to this zero.
    terminated.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (terminated.data()));
}
} // namespace

juce::String validUtf8 (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();

    juce::MemoryOutputStream result;
    bool changed = false;
    for (size_t i = 0; i < size;)
    {
        if (const auto length = sequenceLength (bytes + i, size - i); length > 0)
        {
            result.write (bytes + i, length);
            i += length;
        }
        else
        {
            result.write ("\xef\xbf\xbd", 3); // U+FFFD
            changed = true;
            // Only one byte is skipped, so a valid character right after a broken sequence is
            // still found. A broken sequence may therefore give several U+FFFD.
            ++i;
        }
    }
    return changed ? result.toUTF8() : text;
}

void setNameProperty (juce::DynamicObject& object, const juce::String& key, const juce::String& name)
{
    const auto valid = validUtf8 (name);
    object.setProperty (juce::Identifier (key), valid);
    if (valid == name)
        return;

    std::vector<juce::juce_wchar> latin1;
    const auto* bytes = reinterpret_cast<const juce::uint8*> (name.toRawUTF8());
    // Each byte becomes one character of the same number: 0xe9 is stored as U+00E9, whatever the
    // bytes around it are.
    for (size_t i = 0, size = name.getNumBytesAsUTF8(); i < size; ++i)
        latin1.push_back (bytes[i]);
    object.setProperty (juce::Identifier (key + "Bytes"), fromCodes (latin1));
}
