/*
 * Decodes MPEG audio frame headers and uses their lengths to step through a stream without
 * decoding any audio. The walk trusts no announced count: it counts the headers it meets and
 * reports the tag's count beside its own. The ID3v2 helper finds the offset from which such a walk
 * can start.
 */
#include "MpegFrames.h"

namespace
{
// Bit rates in kbit/s by index 1 to 14, for MPEG-1 layers I, II, III and MPEG-2/2.5 layers I, II and III.
constexpr int bitRates[5][14] = {
    { 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
    { 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
    { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },
    { 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
    { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
};

constexpr int sampleRates[3][3] = { { 44100, 48000, 32000 }, { 22050, 24000, 16000 }, { 11025, 12000, 8000 } };

juce::int64 bigEndian32 (const juce::uint8* bytes)
{
    // Widening each byte to 64 bits before the shift keeps the result positive even when the top
    // bit of the first byte is set.
    return static_cast<juce::int64> (bytes[0]) << 24 | static_cast<juce::int64> (bytes[1]) << 16 | static_cast<juce::int64> (bytes[2]) << 8 | bytes[3];
}
} // namespace

std::optional<MpegFrameHeader> parseMpegFrameHeader (const juce::uint8* bytes)
{
    // A header starts with eleven set bits: the whole first byte and the top three of the second.
    if (bytes[0] != 0xff || (bytes[1] & 0xe0) != 0xe0)
        return std::nullopt;

    const auto version = (bytes[1] >> 3) & 3; // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const auto layerBits = (bytes[1] >> 1) & 3; // 1: layer III, 2: layer II, 3: layer I
    const auto bitRateIndex = bytes[2] >> 4;
    const auto rateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    const auto layer = 4 - layerBits;
    MpegFrameHeader header;
    header.mpeg1 = version == 3;
    header.mono = (bytes[3] >> 6) == 3;
    header.sampleRate = sampleRates[version == 3 ? 0 : version == 2 ? 1 : 2][rateIndex];
    header.samplesPerFrame = layer == 1 ? 384 : layer == 2 || header.mpeg1 ? 1152 : 576;

    if (bitRateIndex == 0)
        return header; // free format: the length is not in the header

    const auto table = header.mpeg1 ? layer - 1 : layer == 1 ? 3 : 4;
    const auto bitRate = bitRates[table][bitRateIndex - 1] * 1000;
    const auto padding = (bytes[2] >> 1) & 1;
    header.length = layer == 1 ? (12 * bitRate / header.sampleRate + padding) * 4
                               : header.samplesPerFrame / 8 * bitRate / header.sampleRate + padding;
    return header;
}

MpegStreamWalk walkMpegFrames (juce::InputStream& stream, juce::int64 start)
{
    MpegStreamWalk walk;
    const auto size = stream.getTotalLength();

    for (auto position = start; position + 4 <= size;)
    {
        juce::uint8 bytes[48] {};
        if (! stream.setPosition (position) || stream.read (bytes, 4) < 4)
            break;
        const auto header = parseMpegFrameHeader (bytes);
        // A free-format frame has length 0 and ends the walk here, because the next header cannot
        // be located. The check also guarantees that the position moves forward on each round.
        if (! header || header->length < 4)
            break;

        if (walk.frames == 0)
        {
            // The Xing or Info tag sits behind the side information of the first frame.
            const auto sideInformation = header->mpeg1 ? (header->mono ? 17 : 32) : (header->mono ? 9 : 17);
            // The tag holds a four-byte name, four bytes of flags and then the count, which is
            // present only when the lowest flag bit is set. In MPEG-1 stereo it starts at 4 + 32 =
            // 36, so the 12 bytes needed end at 48, exactly the size of the buffer.
            const auto tagAt = 4 + sideInformation;
            if (stream.read (bytes + 4, tagAt + 12 - 4) == tagAt + 12 - 4
                && (std::memcmp (bytes + tagAt, "Xing", 4) == 0 || std::memcmp (bytes + tagAt, "Info", 4) == 0)
                && (bytes[tagAt + 7] & 1) != 0)
            {
                walk.xingFrames = bigEndian32 (bytes + tagAt + 8);
                walk.xingFramesOffset = position + tagAt + 8;
            }
        }

        // The frame carrying the tag is counted too, and so is a last frame whose header is there
        // but whose body is cut off.
        ++walk.frames;
        position += header->length;
    }
    return walk;
}

juce::int64 endOfId3Tag (juce::InputStream& stream, juce::int64 start)
{
    juce::uint8 tag[10] {};
    if (! stream.setPosition (start) || stream.read (tag, sizeof (tag)) < static_cast<int> (sizeof (tag)) || std::memcmp (tag, "ID3", 3) != 0)
        return -1;
    // The size is four 7-bit bytes; a set top bit means this is no tag.
    if (((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
        return -1;
    // Seven bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. That size leaves out the ten-byte
    // header and the optional ten-byte footer, so both are added below.
    const auto size = static_cast<juce::int64> (tag[6]) << 21 | static_cast<juce::int64> (tag[7]) << 14 | static_cast<juce::int64> (tag[8]) << 7 | tag[9];
    const auto footer = (tag[5] & 0x10) != 0 ? 10 : 0;
    return start + 10 + size + footer;
}
