#pragma once

#include "SegmentedPng.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

/** An embedded picture, most often a film strip, decoded a frame at a time when the frame
    is first drawn, and shared by everything in the process that draws it.

    Decoding whole strips was most of an editor's first open; decoding only the frames on
    show makes it short. The picture's memory is reserved when the strip is made but filled
    (and so resident) frame by frame. Like JUCE's image cache, the process keeps a strip for
    a few seconds after its last holder lets go, so that an editor reopened at once finds
    its frames decoded, and then releases it: a plug-in without an open editor ends up
    holding none of it. A picture that is not a segmented PNG (see SegmentedPng) is decoded
    whole, through JUCE's image cache, when the strip is made.

    Used on the message thread only.
*/
class LazyFilmStrip
{
public:
    /** The process's strip for an embedded picture: made on the first request, shared by
        every later one while anyone holds it and for keepMilliseconds after that. */
    static std::shared_ptr<LazyFilmStrip> forPicture (const void* data, int size);

    /** Lets go at once of every strip that nobody holds. */
    static void releaseUnused();

    static constexpr int keepMilliseconds = 5000;

    LazyFilmStrip (const void* data, int size);

    /** The picture with the given rows decoded (those of every frame they touch). Invalid
        when the picture cannot be decoded. */
    const juce::Image& withRowsDecoded (int top, int height);

    /** The picture as it stands: its size is right, undecoded rows hold nothing meaningful. */
    const juce::Image& image() const noexcept { return picture; }

    /** Whether the picture is decoded a frame (segment) at a time, and how many of its
        frames are decoded so far. */
    bool decodesByFrame() const noexcept { return layout.has_value(); }
    int decodedFrameCount() const noexcept;

private:
    void decodeWhole();

    const void* const data;
    const int size;
    std::optional<SegmentedPng::Layout> layout;
    juce::Image picture;
    std::vector<bool> decoded;

    JUCE_DECLARE_NON_COPYABLE (LazyFilmStrip)
};
