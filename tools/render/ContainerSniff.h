#pragma once

#include <juce_core/juce_core.h>

/** The containers korva-render reads. Only these reach libsndfile, so its readers of rarer
    formats are never exposed to a file. */
enum class Container
{
    none,
    riff,
    aiff,
    wave64,
    caf,
    flac,
    ogg,
    mpeg
};

struct SniffedContainer
{
    Container container = Container::none;
    juce::int64 audioStart = 0; // behind any ID3v2 tags, for MP3
    juce::String problem;       // why a file that looked like one is none after all
};

/** Tells the container by the stream's bytes, never by a name: an MP3 starts at an MPEG audio
    frame header, or has one right behind its ID3v2 tags (anything else behind a tag is none). */
SniffedContainer sniffContainer (juce::InputStream& stream);

/** The frames a PCM container's data chunk declares (its size over the frame size), whatever
    the file really holds; -1 where there is no such declaration (an unknown size, no chunk). */
juce::int64 declaredPcmFrames (juce::InputStream& stream, Container container, int bytesPerFrame);
