/*
 * Recognises an audio container from its leading bytes and works out how many PCM frames its
 * headers declare. sniffContainer() tries the fixed signatures first and looks for an MPEG frame
 * only when none matches, stepping over ID3v2 tags. declaredPcmFrames() takes the container found
 * that way and walks its chunks to the audio data, reading sizes in that format's byte order and
 * width. Both move the stream's position and do not restore it, so a caller must seek before
 * reading on.
 */
#include "ContainerSniff.h"

#include "MpegFrames.h"

namespace
{
bool startsWith (const juce::uint8* bytes, size_t size, size_t offset, const char* text)
{
    // The length test comes first, so a short stream is not compared beyond the bytes it
    // delivered.
    return size >= offset + std::strlen (text) && std::memcmp (bytes + offset, text, std::strlen (text)) == 0;
}

// The bytes 10 02 00 00 (hex) give 0x210, or 528. A width of 8 with the top bit set comes out
// negative, which the chunk walks check for; a width of 4 cannot.
juce::int64 littleEndian (const juce::uint8* bytes, int width)
{
    juce::int64 value = 0;
    for (int i = width; --i >= 0;)
        value = value << 8 | bytes[i];
    return value;
}

juce::int64 bigEndian (const juce::uint8* bytes, int width)
{
    juce::int64 value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

const juce::uint8 wave64Guid[] = { 0x72, 0x69, 0x66, 0x66, 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };
const juce::uint8 wave64DataGuid[] = { 0x64, 0x61, 0x74, 0x61, 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };

/** The size of the first chunk called `name`, walking chunks of the given header layout. */
juce::int64 chunkSize (juce::InputStream& stream, juce::int64 first, const char* name, bool bigEndianSizes, bool sizeIs64)
{
    const auto total = stream.getTotalLength();
    // A four-character name, then a size of 8 or 4 bytes.
    const auto headerSize = sizeIs64 ? 12 : 8;
    // A few hundred chunks at most: a file of tiny chunks takes no longer than its bytes.
    for (auto position = first, walked = static_cast<juce::int64> (0); position + headerSize <= total && walked < 1000; ++walked)
    {
        juce::uint8 header[12] {};
        if (! stream.setPosition (position) || stream.read (header, headerSize) < headerSize)
            break;
        const auto size = bigEndianSizes ? bigEndian (header + 4, sizeIs64 ? 8 : 4) : littleEndian (header + 4, sizeIs64 ? 8 : 4);
        // The size is returned as declared, even if it is negative or runs past the end of the
        // stream; callers judge it.
        if (std::memcmp (header, name, 4) == 0)
            return size;
        // A negative size would move the walk backwards.
        if (size < 0)
            break;
        // Chunks with 32-bit sizes are padded to an even length: a size of 5 advances by 8 + 5 + 1
        // = 14. The 64-bit layout has no padding.
        position += headerSize + size + (sizeIs64 ? 0 : (size & 1));
    }
    return -1;
}
} // namespace

SniffedContainer sniffContainer (juce::InputStream& stream)
{
    juce::uint8 bytes[16] {};
    if (! stream.setPosition (0))
        return {};
    // A negative result from read() would become a huge size_t, so it is raised to 0 first.
    const auto size = static_cast<size_t> (juce::jmax (0, stream.read (bytes, static_cast<int> (sizeof (bytes)))));

    // Bytes 4 to 7 hold the size, so the form type is checked at offset 8.
    if ((startsWith (bytes, size, 0, "RIFF") || startsWith (bytes, size, 0, "RIFX")) && startsWith (bytes, size, 8, "WAVE"))
        return { Container::riff };
    if (startsWith (bytes, size, 0, "RF64") || startsWith (bytes, size, 0, "BW64"))
        return { Container::riff };
    if (startsWith (bytes, size, 0, "FORM") && (startsWith (bytes, size, 8, "AIFF") || startsWith (bytes, size, 8, "AIFC")))
        return { Container::aiff };
    if (size >= sizeof (wave64Guid) && std::memcmp (bytes, wave64Guid, sizeof (wave64Guid)) == 0)
        return { Container::wave64 };
    if (startsWith (bytes, size, 0, "caff"))
        return { Container::caf };
    if (startsWith (bytes, size, 0, "fLaC"))
        return { Container::flac };
    if (startsWith (bytes, size, 0, "OggS"))
        return { Container::ogg };

    // MP3: a frame header, at the start or right behind the ID3v2 tags (some files carry two).
    juce::int64 audioStart = 0;
    // Each pass moves `audioStart` behind one more tag; four at most, so a long chain of tags
    // cannot keep the loop going.
    for (int tags = 0; tags < 4; ++tags)
    {
        const auto end = endOfId3Tag (stream, audioStart);
        if (end < 0)
            break;
        audioStart = end;
    }

    juce::uint8 frame[4] {};
    if (stream.setPosition (audioStart) && stream.read (frame, 4) == 4 && parseMpegFrameHeader (frame))
        return { Container::mpeg, audioStart };
    // A position above 0 means that at least one tag was skipped, which earns a specific reason
    // instead of a plain "none".
    if (audioStart > 0)
        return { Container::none, 0, "an ID3 tag with no MP3 audio behind it" };
    return {};
}

juce::int64 declaredPcmFrames (juce::InputStream& stream, Container container, int bytesPerFrame)
{
    if (bytesPerFrame <= 0)
        return -1;

    juce::int64 bytes = -1;
    switch (container)
    {
        case Container::riff:
        {
            juce::uint8 head[4] {};
            if (! stream.setPosition (0) || stream.read (head, 4) < 4)
                return -1;
            // RIFX is RIFF with big-endian numbers, so its chunk sizes must be read the other way
            // round.
            const auto bigEndianRiff = std::memcmp (head, "RIFX", 4) == 0;
            bytes = chunkSize (stream, 12, "data", bigEndianRiff, false);
            // RF64 and a WAV past 4 GB give the real size in their ds64 chunk.
            if (bytes == 0xffffffff || std::memcmp (head, "RF64", 4) == 0 || std::memcmp (head, "BW64", 4) == 0)
            {
                juce::uint8 ds64[28] {};
                // The ds64 chunk has to come first, at offset 12. Behind its 8-byte header lie the
                // 64-bit RIFF size and then the data size, at 16. Without a usable ds64 the 32-bit
                // size stands, and 0xffffffff ends as -1 below.
                if (chunkSize (stream, 12, "ds64", false, false) >= 24 && stream.setPosition (12) && stream.read (ds64, 28) == 28
                    && std::memcmp (ds64, "ds64", 4) == 0)
                    bytes = littleEndian (ds64 + 16, 8);
            }
            break;
        }
        case Container::aiff:
            bytes = chunkSize (stream, 12, "SSND", true, false);
            // A chunk size of 4008 leaves 4000 bytes of audio, or 1000 frames of 4 bytes.
            bytes = bytes >= 8 ? bytes - 8 : -1; // its offset and block size fields
            break;
        case Container::caf:
            bytes = chunkSize (stream, 8, "data", true, true);
            bytes = bytes >= 4 ? bytes - 4 : -1; // its edit count; -1 is "to the end of the file"
            break;
        case Container::wave64:
        {
            const auto total = stream.getTotalLength();
            // Chunks begin at 40, behind a 16-byte GUID, an 8-byte size and another GUID. Each has
            // a 24-byte header, GUID then size.
            for (juce::int64 position = 40, walked = 0; position + 24 <= total && walked < 1000; ++walked)
            {
                juce::uint8 header[24] {};
                if (! stream.setPosition (position) || stream.read (header, 24) < 24)
                    break;
                const auto size = littleEndian (header + 16, 8);
                if (std::memcmp (header, wave64DataGuid, 16) == 0)
                {
                    // Wave64 sizes include the header; a size below 24 turns negative here and is
                    // reported as -1.
                    bytes = size - 24;
                    break;
                }
                // A chunk cannot be smaller than its own header, and a size of 0 would keep the
                // walk in place.
                if (size < 24)
                    break;
                // Chunks start on multiples of 8: a size of 30 advances by 32.
                position += (size + 7) / 8 * 8;
            }
            break;
        }
        case Container::none: case Container::flac: case Container::ogg: case Container::mpeg:
            break;
    }

    // 0xffffffff is a size a streaming writer left open.
    if (bytes < 0 || bytes == 0xffffffff)
        return -1;
    // Integer division drops an incomplete last frame: 1003 bytes at 4 per frame are 250 frames.
    return bytes / bytesPerFrame;
}
