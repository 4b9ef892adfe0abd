/*
 * Writes pictures as segmented PNGs, decodes them piece by piece and compares the pixels with
 * JUCE's own decoding of the same bytes. The layout read from a file is what makes single segments
 * reachable, so damaged and ordinary files must yield none. The film strip builds on this: it
 * decodes the frames that a row range touches, falls back to whole decoding for other pictures,
 * and is shared between its holders.
 */
#include <gui/LazyFilmStrip.h>
#include <gui/SegmentedPng.h>

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
/** A strip of `frames` frames whose pixels all differ (colour, alpha, gradients), so that
    every row filter and the premultiplied alpha are exercised. */
juce::Image makeStrip (juce::Image::PixelFormat format, int width, int frameHeight, int frames)
{
    juce::Image strip (format, width, frameHeight * frames, true);
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    juce::Random random (7);

    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto smooth = static_cast<juce::uint8> ((x * 3 + y * 5) & 0xff);
            const auto noisy = static_cast<juce::uint8> (random.nextInt (256));
            // Every seventh row is fully transparent and, elsewhere, every fifth column opaque.
            // The rest lies between 40 and 239: x = 3, y = 8 gives 51.
            const auto alpha = static_cast<juce::uint8> (y % 7 == 0 ? 0 : (x % 5 == 0 ? 255 : 40 + (x + y) % 200));
            strip.setPixelAt (x, y, juce::Colour (smooth, noisy, static_cast<juce::uint8> (y & 0xff), alpha));
        }

    return strip;
}

// Limited to a range of rows, so that a partly decoded picture can be compared where it is filled.
bool sameRows (const juce::Image& a, const juce::Image& b, int top, int height)
{
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

// Gives an invalid image when JUCE cannot read the data.
juce::Image decodedByJuce (const juce::MemoryBlock& png)
{
    return juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
}
} // namespace

TEST (SegmentedPng, EachSegmentDecodesAloneToWhatJucesDecoderReadsFromTheSameFile)
{
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        SCOPED_TRACE (format == juce::Image::ARGB ? "RGBA" : "RGB");
        const auto strip = makeStrip (format, 37, 11, 5);
        const auto png = SegmentedPng::write (strip, 11);

        // The comparison uses this decoding and not the strip, because JUCE stores ARGB
        // premultiplied and PNG does not, so colours may be rounded on the way through the file.
        const auto reference = decodedByJuce (png);
        ASSERT_TRUE (reference.isValid()) << "not a PNG that other decoders read";
        ASSERT_EQ (reference.hasAlphaChannel(), format == juce::Image::ARGB);

        const auto layout = SegmentedPng::readLayout (png.getData(), png.getSize());
        ASSERT_TRUE (layout.has_value());
        EXPECT_EQ (layout->segmentCount(), 5);

        // Last segment first: nothing may depend on the segments above.
        juce::Image decoded (format, 37, 55, false);
        for (int segment = 4; segment >= 0; --segment)
        {
            ASSERT_TRUE (SegmentedPng::decodeSegment (*layout, segment, decoded)) << segment;
            EXPECT_TRUE (sameRows (decoded, reference, segment * 11, 11)) << "segment " << segment;
        }
    }
}

TEST (SegmentedPng, AShortLastSegmentAndOneSegmentForTheWholePictureWork)
{
    const auto strip = makeStrip (juce::Image::ARGB, 9, 10, 3); // 30 rows

    // With 8 rows per segment, the 30 rows split into 8, 8, 8 and 6; with 30 there is a single
    // segment.
    for (const auto rows : { 8, 30 })
    {
        const auto png = SegmentedPng::write (strip, rows);
        const auto layout = SegmentedPng::readLayout (png.getData(), png.getSize());
        ASSERT_TRUE (layout.has_value()) << rows;

        juce::Image decoded (juce::Image::ARGB, 9, 30, false);
        for (int segment = 0; segment < layout->segmentCount(); ++segment)
            ASSERT_TRUE (SegmentedPng::decodeSegment (*layout, segment, decoded));
        EXPECT_TRUE (sameRows (decoded, decodedByJuce (png), 0, 30)) << rows;
    }
}

TEST (SegmentedPng, DamagedOrPlainFilesAreRefusedNotMisread)
{
    const auto png = SegmentedPng::write (makeStrip (juce::Image::ARGB, 16, 8, 4), 8);
    const auto layout = SegmentedPng::readLayout (png.getData(), png.getSize());
    ASSERT_TRUE (layout.has_value());

    // Any flipped byte breaks a chunk's checksum; a cut file loses its end.
    for (size_t at = 0; at < png.getSize(); at += 7)
    {
        // A fresh copy each time, so that exactly one bit is wrong. Offsets 0 and 7 fall in the
        // PNG signature, which no chunk checksum covers and which must be refused by itself.
        juce::MemoryBlock damaged (png);
        static_cast<juce::uint8*> (damaged.getData())[at] ^= 0x10;
        EXPECT_FALSE (SegmentedPng::readLayout (damaged.getData(), damaged.getSize()).has_value()) << "byte " << at;
    }
    // Nothing at all, the bare signature, a cut just after the 33 bytes of signature and header
    // chunk, and a file lacking its last checksum byte.
    for (const size_t length : { size_t { 0 }, size_t { 8 }, size_t { 40 }, png.getSize() - 1 })
        EXPECT_FALSE (SegmentedPng::readLayout (png.getData(), length).has_value()) << length;

    // An ordinary PNG has no segments.
    juce::MemoryOutputStream plain;
    juce::PNGImageFormat().writeImageToStream (makeStrip (juce::Image::ARGB, 16, 8, 4), plain);
    EXPECT_FALSE (SegmentedPng::readLayout (plain.getData(), plain.getDataSize()).has_value());

    // A layout that points at damaged compressed data fails that segment, and no other.
    auto broken = *layout;
    // The layout points into the file's bytes, so the damage goes into a separate copy, which must
    // outlive its use through the broken layout.
    std::vector<juce::uint8> stream (layout->stream, layout->stream + layout->streamSize);
    // Overwrites the second segment alone. In deflate, a block starting with 0xff names the
    // reserved block type, which a decoder has to reject.
    for (auto i = layout->segmentStarts[1]; i < layout->segmentStarts[2]; ++i)
        stream[i] = 0xff;
    broken.stream = stream.data();

    juce::Image decoded (juce::Image::ARGB, 16, 32, false);
    EXPECT_TRUE (SegmentedPng::decodeSegment (broken, 0, decoded));
    EXPECT_FALSE (SegmentedPng::decodeSegment (broken, 1, decoded));
    // Decoded after the failure, to show that a failed segment leaves nothing behind that disturbs
    // the next.
    EXPECT_TRUE (SegmentedPng::decodeSegment (broken, 2, decoded));
    // Four segments have the indices 0 to 3, so 4 is the first one out of range.
    EXPECT_FALSE (SegmentedPng::decodeSegment (broken, 4, decoded)) << "no such segment";

    // The file has alpha and this target has not, so decoding must refuse instead of converting.
    juce::Image wrongFormat (juce::Image::RGB, 16, 32, false);
    EXPECT_FALSE (SegmentedPng::decodeSegment (*layout, 0, wrongFormat));
}

TEST (LazyFilmStrip, DecodesOnlyTheFramesAskedForAndFallsBackToJuceForOtherPictures)
{
    const auto strip = makeStrip (juce::Image::ARGB, 12, 10, 6);
    const auto png = SegmentedPng::write (strip, 10);
    const auto reference = decodedByJuce (png);

    LazyFilmStrip lazy (png.getData(), static_cast<int> (png.getSize()));
    ASSERT_TRUE (lazy.decodesByFrame());
    EXPECT_EQ (lazy.decodedFrameCount(), 0) << "nothing is decoded before it is drawn";
    EXPECT_EQ (lazy.image().getBounds(), reference.getBounds());

    // Rows 25 to 34 lie on frames 2 and 3.
    const auto& decoded = lazy.withRowsDecoded (25, 10);
    EXPECT_EQ (lazy.decodedFrameCount(), 2);
    // Compares rows 20 to 39, the whole of both frames, although the request covered only part of
    // each.
    EXPECT_TRUE (sameRows (decoded, reference, 20, 20));

    // Rows 20 to 29 are exactly frame 2, which is already there, so the count must stay at 2.
    lazy.withRowsDecoded (20, 10);
    EXPECT_EQ (lazy.decodedFrameCount(), 2) << "a frame is decoded once";

    juce::MemoryOutputStream plain;
    juce::PNGImageFormat().writeImageToStream (strip, plain);
    LazyFilmStrip whole (plain.getData(), static_cast<int> (plain.getDataSize()));
    EXPECT_FALSE (whole.decodesByFrame());
    // A request for ten rows has to deliver all 60, since an ordinary PNG is decoded in one go.
    EXPECT_TRUE (sameRows (whole.withRowsDecoded (0, 10), reference, 0, 60));

    const char notAPicture[] = "KORVA";
    LazyFilmStrip invalid (notAPicture, sizeof (notAPicture));
    EXPECT_FALSE (invalid.withRowsDecoded (0, 10).isValid());
}

TEST (LazyFilmStrip, EveryEditorPictureIsSegmentedAndSharedWhileHeld)
{
    struct Picture
    {
        const char* data;
        // The rows each segment must have, so that drawing one frame decodes one segment. A
        // picture exported with another division fails here.
        int size, rowsPerFrame;
    };

    const Picture pictures[] = {
        { BinaryData::preDriveKnob_png, BinaryData::preDriveKnob_pngSize, 287 },
        { BinaryData::driveTypeKnob_png, BinaryData::driveTypeKnob_pngSize, 278 },
        { BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize, 87 },
        { BinaryData::meterStrip_png, BinaryData::meterStrip_pngSize, 261 },
        { BinaryData::background_png, BinaryData::background_pngSize, 100 },
    };

    for (const auto& picture : pictures)
    {
        const auto layout = SegmentedPng::readLayout (picture.data, static_cast<size_t> (picture.size));
        ASSERT_TRUE (layout.has_value()) << picture.rowsPerFrame << ": decoded whole at every first open";
        EXPECT_EQ (layout->rowsPerSegment, picture.rowsPerFrame);
    }

    auto first = LazyFilmStrip::forPicture (BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize);
    auto second = LazyFilmStrip::forPicture (BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize);
    // Compares the pointers, so both holders must have the very same object and thus share its
    // decoded frames.
    EXPECT_EQ (first, second);

    // Kept for a while after the last holder (a reopened editor finds its frames), then let go.
    const std::weak_ptr<LazyFilmStrip> watcher (first);
    first.reset();
    second.reset();
    // Had the strip been freed, the watcher would give null and this would not match. The returned
    // holder is a temporary that ends with this statement, so nobody holds the strip when the
    // unused ones are released.
    EXPECT_EQ (LazyFilmStrip::forPicture (BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize), watcher.lock());
    LazyFilmStrip::releaseUnused();
    EXPECT_TRUE (watcher.expired()) << "the decoded frames outlive their last holder";
}
