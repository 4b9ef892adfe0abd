#include "StateTreeReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace state_tree_reader_detail
{
namespace
{
// Type markers of the library's var stream format.
enum VarMarker : juce::uint8
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

/** Strict UTF-8: no overlong forms (which could hide a zero), no surrogates, nothing above
    U+10FFFF, no sequence cut short. The library decodes anything else into text that it
    then writes back differently, so a tree read from such data would not survive being
    saved and read again. */
bool isStrictUtf8 (const juce::uint8* text, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extraBytes = 0;
        juce::uint32 codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            extraBytes = 1;
            codePoint = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extraBytes = 2;
            codePoint = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extraBytes = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (size - i <= extraBytes)
            return false;

        for (size_t k = 1; k <= extraBytes; ++k)
        {
            const auto next = text[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extraBytes + 1;
    }

    return true;
}

/** Walks the stream format exactly as the library's reader consumes it, without building
    anything, and finds the first point where that reader would loop, allocate or recurse
    beyond what the data can hold. */
class SafePrefixScanner
{
public:
    SafePrefixScanner (const void* data, size_t size)
        : bytes (static_cast<const juce::uint8*> (data)), length (size)
    {
    }

    size_t scan()
    {
        scanTree (0);
        return cutPosition;
    }

    /** Where the eight bytes of each NaN number start, in the order they were met. */
    const std::vector<size_t>& getNaNPositions() const noexcept { return nanPositions; }

private:
    enum class Outcome
    {
        carryOn,     // the reader goes on with the next item
        invalidTree, // the reader gives up on the enclosing tree and returns it as read so far
        cut          // the rest of the data is dropped
    };

    size_t remaining() const { return length - position; }
    bool exhausted() const { return position >= length; }

    Outcome cutAt (size_t where)
    {
        cutPosition = where;
        return Outcome::cut;
    }

    enum class Text
    {
        empty,
        valid,
        invalid // not strict UTF-8: the library would read it as other text than was stored
    };

    /** A string runs up to and including its terminating zero, or to the end of the data. */
    Text skipString()
    {
        const auto start = position;

        while (position < length && bytes[position] != 0)
            ++position;

        const auto end = position;

        if (position < length)
            ++position; // the terminating zero

        if (end == start)
            return Text::empty;

        return isStrictUtf8 (bytes + start, end - start) ? Text::valid : Text::invalid;
    }

    void skip (size_t numBytes) { position += juce::jmin (numBytes, remaining()); }

    /** The library's compressed int: a size byte (count of value bytes, sign in the top bit)
        followed by up to four little-endian bytes; anything malformed reads as 0. */
    juce::int64 readCompressedInt()
    {
        if (exhausted())
            return 0;

        const auto sizeByte = bytes[position++];
        const auto numBytes = static_cast<size_t> (sizeByte & 0x7f);

        if (sizeByte == 0 || numBytes > 4)
            return 0;

        if (remaining() < numBytes)
        {
            position = length;
            return 0;
        }

        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= static_cast<juce::uint32> (bytes[position + i]) << (8 * i);

        position += numBytes;
        const auto number = static_cast<juce::int64> (static_cast<int> (value));
        return (sizeByte & 0x80) != 0 ? -number : number;
    }

    /** Reads a count or length; one that claims more bytes than remain ends the safe data. */
    bool readBoundedCount (juce::int64& count, size_t& countStart)
    {
        countStart = position;
        count = readCompressedInt();
        return count <= static_cast<juce::int64> (remaining());
    }

    Outcome scanTree (int depth)
    {
        const auto treeStart = position;

        if (exhausted())
            return Outcome::invalidTree;

        if (depth > maxNestingDepth)
            return cutAt (treeStart);

        const auto type = skipString();

        if (type == Text::invalid)
            return cutAt (treeStart);

        if (type == Text::empty)
            return Outcome::invalidTree;

        juce::int64 numProperties = 0;
        size_t countStart = 0;

        if (! readBoundedCount (numProperties, countStart))
            return cutAt (countStart);

        if (numProperties < 0)
            return Outcome::carryOn; // the reader returns this tree with no more of its content

        for (juce::int64 i = 0; i < numProperties && ! exhausted(); ++i)
        {
            const auto nameStart = position;
            const auto name = skipString();

            if (name == Text::invalid)
                return cutAt (nameStart);

            // The reader skips an empty name without reading a value after it.
            if (name == Text::valid && scanVar (depth + 1) == Outcome::cut)
                return Outcome::cut;
        }

        juce::int64 numChildren = 0;

        if (! readBoundedCount (numChildren, countStart))
            return cutAt (countStart);

        for (juce::int64 i = 0; i < numChildren && ! exhausted(); ++i)
        {
            const auto child = scanTree (depth + 1);

            if (child == Outcome::cut)
                return Outcome::cut;

            if (child == Outcome::invalidTree)
                break;
        }

        return Outcome::carryOn;
    }

    Outcome scanVar (int depth)
    {
        const auto varStart = position;

        if (depth > maxNestingDepth)
            return cutAt (varStart);

        juce::int64 numBytes = 0;
        size_t countStart = 0;

        // The length includes the marker byte; binary data is allocated from it up front.
        if (! readBoundedCount (numBytes, countStart) || numBytes - 1 > static_cast<juce::int64> (remaining()))
            return cutAt (countStart);

        if (numBytes <= 0)
            return Outcome::carryOn;

        const auto marker = exhausted() ? juce::uint8 (0) : bytes[position++];
        const auto payload = static_cast<size_t> (numBytes - 1);

        switch (marker)
        {
            case boolTrueMarker:
            case boolFalseMarker: break;
            case intMarker:    skip (4); break;
            case int64Marker:  skip (8); break;

            case doubleMarker:
                if (isNaNAt (position))
                    nanPositions.push_back (position);

                skip (8);
                break;

            case arrayMarker:
            {
                juce::int64 numElements = 0;

                if (! readBoundedCount (numElements, countStart))
                    return cutAt (countStart);

                for (juce::int64 i = 0; i < numElements && ! exhausted(); ++i)
                    if (scanVar (depth + 1) == Outcome::cut)
                        return Outcome::cut;

                break;
            }

            case stringMarker:
            {
                // The text ends at its first zero; what follows it is never seen.
                const auto available = juce::jmin (payload, remaining());
                const auto* text = bytes + position;
                const auto* zero = std::find (text, text + available, juce::uint8 (0));

                if (! isStrictUtf8 (text, static_cast<size_t> (zero - text)))
                    return cutAt (varStart);

                skip (payload);
                break;
            }

            case binaryMarker:
            default:           skip (payload); break;
        }

        return Outcome::carryOn;
    }

    /** The library writes a double as its eight bytes, little-endian. */
    bool isNaNAt (size_t where) const
    {
        if (length - where < 8)
            return false;

        juce::uint64 bits = 0;
        for (size_t i = 0; i < 8; ++i)
            bits |= static_cast<juce::uint64> (bytes[where + i]) << (8 * i);

        double value = 0.0;
        std::memcpy (&value, &bits, sizeof (value));
        return std::isnan (value);
    }

    const juce::uint8* bytes;
    size_t length;
    size_t position = 0;
    size_t cutPosition = length;
    std::vector<size_t> nanPositions;
};
} // namespace

size_t safePrefixLength (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0)
        return 0;

    return SafePrefixScanner (data, sizeInBytes).scan();
}
} // namespace state_tree_reader_detail

juce::ValueTree readStateTree (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0)
        return {};

    state_tree_reader_detail::SafePrefixScanner scanner (data, sizeInBytes);
    const auto safeLength = scanner.scan();

    if (safeLength == 0)
        return {};

    const auto& nanPositions = scanner.getNaNPositions();

    if (nanPositions.empty())
        return juce::ValueTree::readFromData (data, safeLength);

    // The library turns values into text (a parameter's "id", a property compared with one
    // of the same name), and its conversion of a NaN is undefined behaviour. An infinity
    // takes the same eight bytes, converts safely and is no more a usable number than a NaN.
    juce::MemoryBlock copy (data, safeLength);
    auto* bytes = static_cast<juce::uint8*> (copy.getData());
    const auto infinity = std::numeric_limits<double>::infinity();
    juce::uint64 infinityBits = 0;
    std::memcpy (&infinityBits, &infinity, sizeof (infinity));

    for (const auto position : nanPositions)
        for (size_t i = 0; i < 8 && position + i < safeLength; ++i)
            bytes[position + i] = static_cast<juce::uint8> (infinityBits >> (8 * i));

    return juce::ValueTree::readFromData (copy.getData(), copy.getSize());
}
