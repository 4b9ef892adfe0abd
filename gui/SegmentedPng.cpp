/*
 * Writes and reads PNG pictures whose rows are compressed in groups, called segments, that can
 * each be inflated alone. The writer flushes the compressor at the end of each segment and stores
 * the starting offsets in an extra chunk. readLayout checks the chunks and gathers those offsets,
 * and decodeSegment uses them to inflate, unfilter and store one segment in an image of the full
 * size. The layout points into the caller's bytes, so these must outlive it. Input that fails a
 * check yields no layout or false, which leaves the caller free to use another decoder.
 */
#include "SegmentedPng.h"

#include <zlib.h>

#include <cstring>

namespace SegmentedPng
{
namespace
{
    constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The lower-case first letter marks the chunk as ancillary, so ordinary PNG decoders skip it
    // and still show the picture.
    constexpr const char* indexChunk = "kfIX";
    constexpr juce::uint32 largestSide = 1 << 16;

    // The values are the filter bytes stored in the file. Their order matters too: write and
    // decodeSegment test for filter > sub to find the filters that use the row above.
    enum Filter : juce::uint8
    {
        none = 0,
        sub = 1,
        up = 2,
        average = 3,
        paeth = 4
    };

    juce::uint32 readUint32 (const juce::uint8* bytes) { return juce::ByteOrder::bigEndianInt (bytes); }

    void appendUint32 (juce::MemoryOutputStream& out, juce::uint32 value)
    {
        const juce::uint8 bytes[] = { static_cast<juce::uint8> (value >> 24), static_cast<juce::uint8> (value >> 16),
                                      static_cast<juce::uint8> (value >> 8), static_cast<juce::uint8> (value) };
        out.write (bytes, 4);
    }

    // The checksum covers the type and the data but not the length, which is why it starts with
    // the four type bytes.
    void appendChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
    {
        appendUint32 (out, static_cast<juce::uint32> (size));
        auto crc = crc32 (0, reinterpret_cast<const Bytef*> (type), 4);
        if (size > 0) // zlib restarts the checksum when given no data
            crc = crc32 (crc, static_cast<const Bytef*> (data), static_cast<uInt> (size));
        out.write (type, 4);
        out.write (data, size);
        appendUint32 (out, static_cast<juce::uint32> (crc));
    }

    // Picks the neighbour closest to left + above - aboveLeft. With 10, 20 and 15 the estimate is
    // 15, so aboveLeft wins. Ties go to left, then above; PNG fixes that order, and a different
    // one would restore wrong bytes.
    int paethPredictor (int left, int above, int aboveLeft)
    {
        const auto estimate = left + above - aboveLeft;
        const auto toLeft = std::abs (estimate - left);
        const auto toAbove = std::abs (estimate - above);
        const auto toAboveLeft = std::abs (estimate - aboveLeft);

        if (toLeft <= toAbove && toLeft <= toAboveLeft)
            return left;
        return toAbove <= toAboveLeft ? above : aboveLeft;
    }

    // The byte a filter predicts for position i of a row; `above` is all zeros on a first row.
    int predict (Filter filter, const juce::uint8* row, const juce::uint8* above, size_t i, size_t bytesPerPixel)
    {
        // The neighbour is a whole pixel back, so red is predicted from red. The first pixel has
        // none and counts it as 0.
        const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const int aboveLeft = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;

        switch (filter)
        {
            case sub: return left;
            case up: return above[i];
            // The sum is an int and can't wrap: 200 and 100 average to 150.
            case average: return (left + above[i]) / 2;
            case paeth: return paethPredictor (left, above[i], aboveLeft);
            case none: break;
        }
        return 0;
    }

    // Raw pixel bytes of one row, in the file's order (R, G, B[, A]) and not premultiplied.
    void rawRow (const juce::Image::BitmapData& pixels, int y, bool hasAlpha, juce::uint8* out)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            *out++ = colour.getRed();
            *out++ = colour.getGreen();
            *out++ = colour.getBlue();
            if (hasAlpha)
                *out++ = colour.getAlpha();
        }
    }

    // One row filtered with the given filter, its filter byte first.
    void filterRow (Filter filter, const juce::uint8* row, const juce::uint8* above, size_t rowBytes, size_t bytesPerPixel,
                    juce::uint8* out)
    {
        // Differences wrap modulo 256: 5 predicted as 10 is stored as 251, and unfilterRow adds 10
        // to get 5 back.
        out[0] = filter;
        for (size_t i = 0; i < rowBytes; ++i)
            out[i + 1] = static_cast<juce::uint8> (row[i] - predict (filter, row, above, i, bytesPerPixel));
    }

    // The usual heuristic: the filter whose output, read as signed bytes, sums smallest.
    size_t signedSum (const juce::uint8* filtered, size_t rowBytes)
    {
        size_t sum = 0;
        // Starts at 1 to leave out the filter byte. A stored 251 reads as -5 and adds 5, so small
        // differences either way count as small.
        for (size_t i = 1; i <= rowBytes; ++i)
            sum += static_cast<size_t> (std::abs (static_cast<int> (static_cast<juce::int8> (filtered[i]))));
        return sum;
    }

    // Works in place from left to right, so the pixel to the left is already restored when it is
    // read. `above` must be restored as well, which means rows have to be handled from the top
    // down. An unknown filter byte gives false.
    bool unfilterRow (juce::uint8* row, const juce::uint8* above, size_t rowBytes, size_t bytesPerPixel, juce::uint8 filter)
    {
        // One loop per filter: this runs over every byte of every frame shown.
        switch (filter)
        {
            case none:
                return true;
            case sub:
                for (size_t i = bytesPerPixel; i < rowBytes; ++i)
                    row[i] = static_cast<juce::uint8> (row[i] + row[i - bytesPerPixel]);
                return true;
            case up:
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = static_cast<juce::uint8> (row[i] + above[i]);
                return true;
            case average:
                for (size_t i = 0; i < bytesPerPixel; ++i)
                    row[i] = static_cast<juce::uint8> (row[i] + above[i] / 2);
                for (size_t i = bytesPerPixel; i < rowBytes; ++i)
                    row[i] = static_cast<juce::uint8> (row[i] + (row[i - bytesPerPixel] + above[i]) / 2);
                return true;
            case paeth:
                // With left and aboveLeft both 0, the predictor always comes out as the byte
                // above, so the first pixel needs no call.
                for (size_t i = 0; i < bytesPerPixel; ++i)
                    row[i] = static_cast<juce::uint8> (row[i] + above[i]);
                for (size_t i = bytesPerPixel; i < rowBytes; ++i)
                    row[i] = static_cast<juce::uint8> (row[i] + paethPredictor (row[i - bytesPerPixel], above[i], above[i - bytesPerPixel]));
                return true;
            default:
                return false;
        }
    }

    // JUCE keeps colours premultiplied by alpha, rounded as PixelARGB::premultiply does.
    juce::uint8 premultiplied (juce::uint8 value, unsigned alpha)
    {
        // Opaque pixels need their own case: the formula below would turn 255 at alpha 255 into
        // 254. At alpha 128, a value of 200 becomes (25600 + 127) >> 8 = 100.
        if (alpha == 0xff)
            return value;
        return alpha == 0 ? 0 : static_cast<juce::uint8> ((value * alpha + 0x7f) >> 8);
    }

    // Goes through JUCE's pixel types rather than writing bytes, because the order of the channels
    // in memory depends on the platform.
    void storeRow (const juce::uint8* raw, bool hasAlpha, int width, juce::uint8* line)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto red = raw[0], green = raw[1], blue = raw[2];

            if (hasAlpha)
            {
                const unsigned alpha = raw[3];
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (line) + x;
                pixel->setARGB (static_cast<juce::uint8> (alpha), premultiplied (red, alpha), premultiplied (green, alpha),
                                premultiplied (blue, alpha));
                raw += 4;
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (line)[x].setARGB (0xff, red, green, blue);
                raw += 3;
            }
        }
    }
} // namespace

// Filters and compresses the picture row by row into a single zlib stream, then wraps it in
// chunks. The image must be valid and rowsPerSegment positive; the number of rows divides the work
// below.
juce::MemoryBlock write (const juce::Image& image, int rowsPerSegment)
{
    jassert (image.isValid() && rowsPerSegment > 0);

    const auto hasAlpha = image.hasAlphaChannel();
    const auto width = image.getWidth(), height = image.getHeight();
    const size_t bytesPerPixel = hasAlpha ? 4 : 3;
    const auto rowBytes = static_cast<size_t> (width) * bytesPerPixel;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    std::vector<juce::uint8> row (rowBytes), above (rowBytes), best (rowBytes + 1), candidate (rowBytes + 1);

    z_stream zip {};
    deflateInit (&zip, Z_BEST_COMPRESSION);
    // Room for the worst case, and for the few bytes each full flush adds.
    const auto segments = static_cast<size_t> ((height + rowsPerSegment - 1) / rowsPerSegment);
    const auto bound = deflateBound (&zip, static_cast<uLong> ((rowBytes + 1) * static_cast<size_t> (height)));
    juce::MemoryBlock compressed (static_cast<size_t> (bound) + 16 * segments + 64);

    std::vector<juce::uint32> segmentStarts;
    zip.next_out = static_cast<Bytef*> (compressed.getData());
    zip.avail_out = static_cast<uInt> (compressed.getSize());

    for (int y = 0; y < height; ++y)
    {
        const auto firstOfSegment = y % rowsPerSegment == 0;
        // The row before ended in a full flush, so total_out is exactly where this segment's data
        // begins.
        if (firstOfSegment)
        {
            // The first segment follows the stream's 2-byte header, written with its data.
            segmentStarts.push_back (y == 0 ? 2u : static_cast<juce::uint32> (zip.total_out));
            std::fill (above.begin(), above.end(), juce::uint8 { 0 });
        }

        rawRow (pixels, y, hasAlpha, row.data());

        // A segment's first row may not look at the row above: it is decoded without it.
        const Filter allowed[] = { none, sub, up, average, paeth };
        // Only a strictly smaller sum replaces the best one, so the earlier filter wins a tie: an
        // all-zero row keeps none.
        size_t bestSum = std::numeric_limits<size_t>::max();
        for (auto filter : allowed)
        {
            // Relies on the enum's order: just none and sub are tried here.
            if (firstOfSegment && filter > sub)
                break;
            filterRow (filter, row.data(), above.data(), rowBytes, bytesPerPixel, candidate.data());
            if (const auto sum = signedSum (candidate.data(), rowBytes); sum < bestSum)
            {
                bestSum = sum;
                std::swap (best, candidate);
            }
        }

        // The last segment may be short, so the picture's final row ends it as well.
        const auto lastOfSegment = (y + 1) % rowsPerSegment == 0 || y + 1 == height;
        zip.next_in = best.data();
        zip.avail_in = static_cast<uInt> (best.size());
        // A full flush ends on a byte boundary and makes the compressor forget earlier data, so
        // the next segment refers to nothing before it. With a weaker flush, decodeSegment could
        // not start there. The final row finishes the stream instead.
        [[maybe_unused]] const auto result = deflate (&zip, y + 1 == height ? Z_FINISH : (lastOfSegment ? Z_FULL_FLUSH : Z_NO_FLUSH));
        jassert (result != Z_STREAM_ERROR && zip.avail_in == 0);
        // The next row is predicted from these raw bytes, not from the filtered ones.
        std::swap (row, above);
    }

    compressed.setSize (zip.total_out);
    deflateEnd (&zip);

    juce::MemoryOutputStream out;
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    appendUint32 (header, static_cast<juce::uint32> (width));
    appendUint32 (header, static_cast<juce::uint32> (height));
    // Eight bits a channel, colour type 6 with alpha or 2 without, then the standard compression
    // and filter methods and no interlacing. readLayout accepts exactly these values.
    const juce::uint8 format[] = { 8, static_cast<juce::uint8> (hasAlpha ? 6 : 2), 0, 0, 0 };
    header.write (format, sizeof (format));
    appendChunk (out, "IHDR", header.getData(), header.getDataSize());

    // Must come before the picture data, since readLayout refuses an index that follows it. A
    // picture of 600 rows at 261 per segment has 3 segments, so the chunk holds 8 + 4 * 3 = 20
    // bytes.
    juce::MemoryOutputStream index;
    appendUint32 (index, static_cast<juce::uint32> (rowsPerSegment));
    appendUint32 (index, static_cast<juce::uint32> (segmentStarts.size()));
    for (auto start : segmentStarts)
        appendUint32 (index, start);
    appendChunk (out, indexChunk, index.getData(), index.getDataSize());

    // All the data goes in one chunk, because the offsets count from the start of that chunk's
    // body.
    appendChunk (out, "IDAT", compressed.getData(), compressed.getSize());
    appendChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}

// Accepts only pictures that decodeSegment can handle; an ordinary PNG without the index gives
// nullopt. No pixel data is inflated here, so damage inside the stream that the checksum doesn't
// reveal shows up only when a segment is decoded.
std::optional<Layout> readLayout (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return std::nullopt;

    Layout layout;
    bool sawHeader = false, sawIndex = false, sawData = false, sawEnd = false;
    std::vector<juce::uint32> starts;
    juce::uint32 rowsPerSegment = 0;

    // Only the end chunk stops the loop normally. A file cut short before it runs out of bytes and
    // fails one of the two size checks.
    for (size_t at = sizeof (signature); ! sawEnd;)
    {
        // Length, type and checksum take 4 bytes each, so 12 is the smallest chunk.
        if (size - at < 12)
            return std::nullopt;

        const auto length = readUint32 (bytes + at);
        // Compared by subtraction, so that a huge length can't overflow a sum. It also keeps `at`
        // within size, which the subtraction above depends on.
        if (length > size - at - 12)
            return std::nullopt;

        const auto* type = bytes + at + 4;
        const auto* body = bytes + at + 8;
        const auto storedCrc = readUint32 (body + length);
        if (storedCrc != static_cast<juce::uint32> (crc32 (0, type, static_cast<uInt> (length + 4))))
            return std::nullopt;

        const auto is = [type] (const char* name) { return std::memcmp (type, name, 4) == 0; };

        if (! sawHeader)
        {
            // The header has to be the first chunk, since the index is checked against its height.
            if (! is ("IHDR") || length != 13)
                return std::nullopt;

            const auto width = readUint32 (body), height = readUint32 (body + 4);
            const auto bitDepth = body[8], colourType = body[9];
            if (width == 0 || height == 0 || width > largestSide || height > largestSide || bitDepth != 8
                || (colourType != 2 && colourType != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return std::nullopt;

            layout.width = static_cast<int> (width);
            layout.height = static_cast<int> (height);
            layout.hasAlpha = colourType == 6;
            sawHeader = true;
        }
        else if (is (indexChunk))
        {
            if (sawIndex || sawData || length < 8)
                return std::nullopt;

            rowsPerSegment = readUint32 (body);
            const auto count = readUint32 (body + 4);
            // The count must be the height divided by rowsPerSegment, rounded up. Zero is ruled
            // out first because it is the divisor.
            if (rowsPerSegment == 0 || rowsPerSegment > static_cast<juce::uint32> (layout.height)
                || count != (static_cast<juce::uint32> (layout.height) + rowsPerSegment - 1) / rowsPerSegment
                || length != 8 + 4 * static_cast<size_t> (count))
                return std::nullopt;

            for (juce::uint32 i = 0; i < count; ++i)
                starts.push_back (readUint32 (body + 8 + 4 * i));
            sawIndex = true;
        }
        else if (is ("IDAT"))
        {
            if (sawData) // the segments' offsets are into one chunk's data
                return std::nullopt;
            layout.stream = body;
            layout.streamSize = length;
            sawData = true;
        }
        else if (is ("IEND"))
        {
            sawEnd = true;
        }
        else if ((type[0] & 0x20) == 0 || is ("PLTE"))
        {
            // A clear 0x20 bit means an upper-case first letter, which marks a critical chunk.
            // Ancillary ones, such as tEXt, match no branch and are stepped over.
            return std::nullopt; // a critical chunk this reader does not know
        }

        at += 12 + length;
    }

    if (! sawIndex || ! sawData)
        return std::nullopt;

    // Each segment starts after the previous one, the first right after the stream's header.
    if (starts.front() != 2)
        return std::nullopt;
    // decodeSegment takes the next start as a segment's end. With two or more starts, these checks
    // leave every segment at least one byte.
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] <= starts[i - 1] || starts[i] >= layout.streamSize)
            return std::nullopt;

    layout.rowsPerSegment = static_cast<int> (rowsPerSegment);
    layout.segmentStarts = std::move (starts);
    return layout;
}

// Touches only the segment's own rows in the destination, so segments can be decoded in any order.
// The size and format must match the layout, because storeRow casts each line to the pixel type
// that hasAlpha implies.
bool decodeSegment (const Layout& layout, int segment, juce::Image& destination)
{
    if (! juce::isPositiveAndBelow (segment, layout.segmentCount()) || destination.getWidth() != layout.width
        || destination.getHeight() != layout.height
        || destination.getFormat() != (layout.hasAlpha ? juce::Image::ARGB : juce::Image::RGB))
        return false;

    const size_t bytesPerPixel = layout.hasAlpha ? 4 : 3;
    const auto rowBytes = static_cast<size_t> (layout.width) * bytesPerPixel;
    const auto rows = static_cast<size_t> (layout.rowCountOf (segment));
    // Each row carries its filter byte in front: 539 RGB pixels take 1 + 1617 = 1618 bytes.
    std::vector<juce::uint8> filtered ((rowBytes + 1) * rows);

    const auto start = layout.segmentStarts[static_cast<size_t> (segment)];
    // The last segment has no successor and runs to the end of the stream.
    const auto end = segment + 1 < layout.segmentCount() ? layout.segmentStarts[static_cast<size_t> (segment) + 1]
                                                         : static_cast<juce::uint32> (layout.streamSize);

    z_stream unzip {};
    if (inflateInit2 (&unzip, -MAX_WBITS) != Z_OK) // raw deflate: the segment has no stream header
        return false;

    unzip.next_in = const_cast<Bytef*> (layout.stream + start);
    unzip.avail_in = end - start;
    unzip.next_out = filtered.data();
    unzip.avail_out = static_cast<uInt> (filtered.size());
    // Only the last segment holds the stream's final block and can report its end; the others
    // simply run out of input or output. The return value therefore can't prove success alone, and
    // the number of bytes produced has to match exactly.
    const auto result = inflate (&unzip, Z_SYNC_FLUSH);
    const auto inflated = unzip.total_out;
    inflateEnd (&unzip);

    if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || inflated != filtered.size())
        return false;

    // Maps just this segment's rows, so y counts from 0 at its first row.
    const juce::Image::BitmapData pixels (destination, 0, layout.firstRowOf (segment), layout.width, static_cast<int> (rows),
                                          juce::Image::BitmapData::writeOnly);
    const std::vector<juce::uint8> noRowAbove (rowBytes, 0);
    const juce::uint8* above = noRowAbove.data();

    for (size_t y = 0; y < rows; ++y)
    {
        auto* row = filtered.data() + y * (rowBytes + 1);
        const auto filter = row[0];

        // Only the picture's very first row may be filtered against the zeros above it.
        if (y == 0 && segment > 0 && filter > sub)
            return false;
        // Rows already stored stay in the destination when a later one fails, so after false its
        // contents in this segment can't be relied on.
        if (! unfilterRow (row + 1, above, rowBytes, bytesPerPixel, filter))
            return false;

        storeRow (row + 1, layout.hasAlpha, layout.width, pixels.getLinePointer (static_cast<int> (y)));
        // Points at the restored bytes rather than at the image, whose colours are premultiplied
        // and would give wrong predictions.
        above = row + 1;
    }

    return true;
}
} // namespace SegmentedPng
