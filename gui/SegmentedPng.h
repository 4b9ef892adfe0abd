#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** A PNG file whose rows can be decoded a segment at a time, so that a film strip can be
    decoded one frame at a time, when the frame is first shown.

    The file is an ordinary 8-bit RGB or RGBA PNG that any decoder reads. Its single IDAT
    chunk is compressed with a full flush after every segment of rows (a frame of a strip),
    and the first row of every segment is filtered without the row above it, so a segment
    can be inflated and unfiltered on its own. A private chunk, "kfIX", placed before the
    IDAT chunk, gives the rows per segment and where each segment starts in the compressed
    stream.
*/
namespace SegmentedPng
{
/** Encodes an RGB or ARGB image in segments of the given number of rows. */
juce::MemoryBlock write (const juce::Image& image, int rowsPerSegment);

/** What a segmented PNG holds, read from its chunks (their checksums verified). */
struct Layout
{
    int width = 0, height = 0;
    bool hasAlpha = false;
    int rowsPerSegment = 0;
    std::vector<juce::uint32> segmentStarts; // offsets into the compressed stream
    const juce::uint8* stream = nullptr;     // the IDAT chunk's data, inside the file's bytes
    size_t streamSize = 0;

    int segmentCount() const noexcept { return static_cast<int> (segmentStarts.size()); }
    int firstRowOf (int segment) const noexcept { return segment * rowsPerSegment; }
    int rowCountOf (int segment) const noexcept { return juce::jmin (rowsPerSegment, height - firstRowOf (segment)); }
};

/** The layout of a segmented PNG, or nothing when the bytes are not one (any other PNG,
    a damaged file, or one this reader does not handle). The layout points into the bytes. */
std::optional<Layout> readLayout (const void* data, size_t size);

/** Decodes one segment's rows into the same rows of the destination image, which must
    have the layout's size and be ARGB (premultiplied, as JUCE keeps it) when the picture
    has alpha, else RGB. Returns false, leaving those rows undefined, when the segment's
    data is damaged. */
bool decodeSegment (const Layout& layout, int segment, juce::Image& destination);
} // namespace SegmentedPng
