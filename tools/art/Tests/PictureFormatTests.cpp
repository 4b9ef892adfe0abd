// The pictures as the plug-in receives them: sizes, frames, alpha, and that
// what is committed is what this code draws.

#include "ArtTestSupport.h"
#include "FilmStrip.h"

#include <gtest/gtest.h>

namespace korva::art::test
{
namespace
{
    // What one committed file must look like. fresh is a pointer to a member, which lets a loop
    // fetch the matching new rendering from PanelPictures without a case for each file.
    struct PictureSpec
    {
        const char* fileName;
        int width, height, frameHeight;
        bool hasAlpha;
        const juce::Image PanelPictures::* fresh;
    };

    // Each height is a whole number of frames: 77 in the drive, small knob and meter strips (22099
    // / 287, for instance), 6 for the drive type, 2 for each button and 1 for the background.
    const PictureSpec pictureSpecs[] = {
        { "background.png", 2043, 800, 800, false, &PanelPictures::background },
        { "preDriveKnob.png", 330, 22099, 287, true, &PanelPictures::driveKnob },
        { "driveTypeKnob.png", 274, 1668, 278, true, &PanelPictures::driveTypeKnob },
        { "smallKnob.png", 90, 6699, 87, true, &PanelPictures::smallKnob },
        { "meterStrip.png", 539, 20097, 261, true, &PanelPictures::meter },
        { "saveButton.png", 60, 120, 60, true, &PanelPictures::saveButton },
        { "deleteButton.png", 60, 120, 60, true, &PanelPictures::deleteButton },
        { "previousButton.png", 60, 120, 60, true, &PanelPictures::previousButton },
        { "nextButton.png", 60, 120, 60, true, &PanelPictures::nextButton },
    };

    // Compares exactly, with no tolerance, and stops at the first difference. JUCE returns a
    // transparent colour for a position outside an image, so callers should compare the sizes
    // first.
    bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    // Frames are counted from the top here, whichever order the strip's user reads them in. That
    // is enough for finding copies.
    bool sameFrames (const juce::Image& strip, int frameHeight, int frameA, int frameB)
    {
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                if (strip.getPixelAt (x, frameA * frameHeight + y).getARGB()
                    != strip.getPixelAt (x, frameB * frameHeight + y).getARGB())
                    return false;

        return true;
    }

    // Any alpha above zero counts, however faint. A picture without an alpha channel is opaque
    // throughout, so there the result is simply the number of pixels in the area.
    int inkedPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return count;
    }
}

TEST (CommittedPictures, HaveTheirSizeAlphaAndADistinctNonEmptyFrameEach)
{
    for (const auto& spec : pictureSpecs)
    {
        SCOPED_TRACE (spec.fileName);
        const auto image = committedPicture (spec.fileName);
        // An ASSERT leaves the whole test, so the pictures after a missing one are not examined.
        // The EXPECT lines below report and carry on.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), spec.width);
        EXPECT_EQ (image.getHeight(), spec.height);
        EXPECT_EQ (image.hasAlphaChannel(), spec.hasAlpha);
        // Has to hold before the division below, which would otherwise drop the rows of a partial
        // last frame unnoticed.
        ASSERT_EQ (spec.height % spec.frameHeight, 0);

        const auto frames = spec.height / spec.frameHeight;

        for (int k = 0; k < frames; ++k)
        {
            const juce::Rectangle<int> frame (0, k * spec.frameHeight, spec.width, spec.frameHeight);
            EXPECT_GT (inkedPixels (image, frame), 0) << "frame " << k << " is empty";

            // Neighbouring frames must show different positions, not copies.
            if (k > 0)
            {
                // Only neighbours are compared, which keeps the work in step with the number of
                // frames. The background has a single frame and never gets here.
                EXPECT_FALSE (sameFrames (image, spec.frameHeight, k - 1, k))
                    << "frames " << k - 1 << " and " << k << " are identical";
            }
        }
    }
}

TEST (CommittedPictures, AreWhatThisCodeDraws)
{
    // Fails when the drawing changed but its output was not re-committed,
    // and when rendering is not repeatable (the brushed metal is random).
    for (const auto& spec : pictureSpecs)
    {
        SCOPED_TRACE (spec.fileName);
        const auto committed = committedPicture (spec.fileName);
        // The fresh picture takes the same way through a PNG as the committed one. JUCE keeps ARGB
        // pixels premultiplied by their alpha and PNG does not, so the conversion can round
        // colours, and comparing without it could report differences that are not in the drawing.
        const auto fresh = throughPng (freshPictures().*spec.fresh);
        ASSERT_TRUE (committed.isValid());
        // samePixels walks the committed picture's bounds, so a fresh picture of another size has
        // to be caught first.
        ASSERT_EQ (fresh.getBounds(), committed.getBounds());
        EXPECT_TRUE (samePixels (fresh, committed, committed.getBounds()));
    }
}

TEST (ButtonPictures, RestDimGreyAndPressWhiteOnATransparentGround)
{
    for (const auto* name : { "saveButton.png", "deleteButton.png", "previousButton.png", "nextButton.png" })
    {
        SCOPED_TRACE (name);
        const auto picture = committedPicture (name);
        ASSERT_TRUE (picture.isValid());

        for (int frame = 0; frame < 2; ++frame)
        {
            // brightest starts at 0, which would pass as dim if the frame held no icon at all. The
            // count of solid pixels rules that out.
            int brightest = 0, solid = 0;

            for (int y = 0; y < 60; ++y)
            {
                for (int x = 0; x < 60; ++x)
                {
                    const auto c = picture.getPixelAt (x, frame * 60 + y);

                    // Anti-aliased edge pixels are left out, so that the brightness is that of the
                    // icon's full paint.
                    if (c.getAlpha() == 255)
                    {
                        ++solid;
                        brightest = juce::jmax (brightest, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
                    }
                }
            }

            // More than 60 of the frame's 3600 pixels have to be fully opaque.
            EXPECT_GT (solid, 60) << "frame " << frame << " has too little icon";

            // The limits lie far apart, so two frames of similar brightness cannot both pass: a
            // grey of 200 fails in either.
            if (frame == 0)
                EXPECT_LT (brightest, 180) << "resting icon is not dim";
            else
                EXPECT_GT (brightest, 245) << "pressed icon is not white";

            // The corners of both states must be fully clear, for the panel to show through around
            // the icon.
            for (auto corner : { juce::Point<int> (0, 0), { 59, 0 }, { 0, 59 }, { 59, 59 } })
                EXPECT_EQ (picture.getPixelAt (corner.x, frame * 60 + corner.y).getAlpha(), 0);
        }
    }
}

TEST (Background, HasADarkFieldBehindTheSelectorAndALitLamp)
{
    const auto panel = committedPicture ("background.png");
    ASSERT_TRUE (panel.isValid());

    // A region and the range its mean brightness must fall in, both ends included. The ranges are
    // wide enough to leave room for grain.
    struct Probe
    {
        const char* what;
        juce::Rectangle<int> area;
        int minBrightness, maxBrightness;
    };

    // Mean brightness (0..255) of a few telling regions.
    const Probe probes[] = {
        { "preset field under the selector text", { 790, 52, 360, 40 }, 0, 30 },
        { "top bar left of the presets label", { 100, 100, 300, 30 }, 20, 70 },
        { "brushed metal below the drive knob", { 300, 620, 400, 60 }, 150, 230 },
        { "left rack ear", { 5, 300, 60, 200 }, 20, 70 },
        { "meter face", { 1000, 300, 120, 40 }, 190, 255 },
    };

    for (const auto& probe : probes)
    {
        double sum = 0.0;

        // getPerceivedBrightness runs from 0 to 1, so it is scaled to the 0..255 of the limits.
        // Averaging over the region keeps single grains or specks from deciding the result.
        for (int y = probe.area.getY(); y < probe.area.getBottom(); ++y)
            for (int x = probe.area.getX(); x < probe.area.getRight(); ++x)
                sum += panel.getPixelAt (x, y).getPerceivedBrightness() * 255.0;

        // Relies on each region having an area; the first one, for example, averages 360 x 40 =
        // 14400 pixels.
        const auto mean = sum / (probe.area.getWidth() * probe.area.getHeight());
        EXPECT_GE (mean, probe.minBrightness) << probe.what;
        EXPECT_LE (mean, probe.maxBrightness) << probe.what;
    }

    // The pilot lamp is lit orange at its centre.
    const auto lens = panel.getPixelAt (190, 692);
    // Red has to lead green, and green has to lead blue, by a clear margin. White or grey has
    // equal channels and fails however bright it is.
    EXPECT_GT (lens.getRed(), 230);
    EXPECT_GT (lens.getRed(), lens.getGreen() + 20);
    EXPECT_GT (lens.getGreen(), lens.getBlue() + 40);
}

TEST (FilmStrips, PlaceFramesTopDownOrFromTheBottom)
{
    // Top-down frame 76 starts at 76 x 287 = 21812. From the bottom, frame 0 takes the last 261
    // rows and frame 76 of 77 lands at row 0.
    EXPECT_EQ (frameTop (287, 77, 76, FrameOrder::topDown), 21812);
    EXPECT_EQ (frameTop (261, 77, 0, FrameOrder::bottomUp), 20097 - 261);
    EXPECT_EQ (frameTop (261, 77, 76, FrameOrder::bottomUp), 0);

    // Each frame is drawn inside its own rows only.
    const auto strip = renderFilmStrip (4, 3, 3, FrameOrder::bottomUp, [] (juce::Graphics& g, int frame)
    {
        // Frames 0, 1 and 2 get the greys 0.25, 0.5 and 0.75, so the grey found in a row tells
        // which frame was drawn there.
        g.setColour (juce::Colour::greyLevel ((float) (frame + 1) / 4.0f));
        // Deliberately larger than the 4 x 3 frame on all sides: without clipping, each frame
        // would paint over its neighbours.
        g.fillRect (-10, -10, 30, 30);
    });
    // Rows 0, 4 and 8 fall in the top, middle and bottom frame. Counted from the bottom, the last
    // frame is on top, so the greys come out in falling order.
    EXPECT_EQ (strip.getPixelAt (2, 0), juce::Colour::greyLevel (0.75f));
    EXPECT_EQ (strip.getPixelAt (2, 4), juce::Colour::greyLevel (0.5f));
    EXPECT_EQ (strip.getPixelAt (2, 8), juce::Colour::greyLevel (0.25f));
}
} // namespace korva::art::test
