#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** An MPEG audio frame header (layers I to III of MPEG-1, MPEG-2 and MPEG-2.5), read from its
    four bytes, for telling an MP3 by its bytes and for counting the frames a stream holds. */
struct MpegFrameHeader
{
    int sampleRate = 0;
    int samplesPerFrame = 0;
    int length = 0; // bytes, header included; 0 for a free-format frame
    bool mpeg1 = false, mono = false;
};

/** The header at `bytes`, or nothing when they are not one (reserved values included). */
std::optional<MpegFrameHeader> parseMpegFrameHeader (const juce::uint8* bytes);

/** What the frames from `start` on hold: walked header to header (a read per frame) up to the
    first place that is no frame header. */
struct MpegStreamWalk
{
    juce::int64 frames = 0;
    juce::int64 xingFrames = -1;       // the frame count the first frame's Xing/Info tag announces; -1: none
    juce::int64 xingFramesOffset = -1; // where that count lies in the stream
};

MpegStreamWalk walkMpegFrames (juce::InputStream& stream, juce::int64 start);

/** Where the audio starts behind an ID3v2 tag at `start` (its size, footer included), or -1
    when there is no tag there. */
juce::int64 endOfId3Tag (juce::InputStream& stream, juce::int64 start);
