/*
 * Checks that knobs and buttons cut the right frame out of a vertical film strip. The frame
 * arithmetic is tested first with plain numbers, then by painting into an image in memory and
 * comparing it pixel by pixel with the strip. The last test pins the sizes of the embedded
 * pictures, on which the frame heights used by the painting tests depend.
 */
#include <gui/FilmStripKnobLook.h>
#include <gui/OstrelSimpleButton.h>

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
// The expected frame is multiplier * (value - minimum) / (maximum - minimum), rounded up and then
// limited to 0 .. frameCount - 1. For -36 in -48 to -15 that is 76 * 12 / 33 = 27.6, so frame 28.
struct FrameCase
{
    double value, minimum, maximum;
    int multiplier, frameCount, expectedFrame;
};

/** Paints one knob with its look into an image of the frame's size. */
juce::Image paintKnob (FilmStripKnobLook& look, double minimum, double maximum, double value, int width, int height)
{
    juce::Slider slider;
    // The range must be set before the value, because a slider limits a new value to its current
    // range and -36 would be lost in the default one.
    slider.setRange (minimum, maximum);
    slider.setValue (value, juce::dontSendNotification);
    slider.setSize (width, height);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // Position and angles are passed as 0 for each knob, so the look has to take the frame from
    // the slider's own value and range.
    look.drawRotarySlider (g, 0, 0, width, height, 0.0f, 0.0f, 0.0f, slider);
    return image;
}

bool sameRegion (const juce::Image& image, const juce::Image& strip, int sourceY)
{
    // The comparison is exact, which works only if the frame is drawn unscaled and unblended onto
    // the transparent image.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != strip.getPixelAt (x, sourceY + y))
                return false;
    return true;
}
} // namespace

TEST (FilmStripKnobLook, FrameIndexRoundsUpAcrossTheRange)
{
    const FrameCase cases[] = {
        // drive type, 1 to 6: one frame per position
        { 1, 1, 6, 5, 6, 0 }, { 2, 1, 6, 5, 6, 1 }, { 3, 1, 6, 5, 6, 2 },
        { 4, 1, 6, 5, 6, 3 }, { 5, 1, 6, 5, 6, 4 }, { 6, 1, 6, 5, 6, 5 },
        // mix, 0 to 100, small-knob multiplier 73
        { 0.0, 0, 100, 73, 77, 0 }, { 0.1, 0, 100, 73, 77, 1 }, { 50.0, 0, 100, 73, 77, 37 },
        { 98.63, 0, 100, 73, 77, 72 }, { 98.64, 0, 100, 73, 77, 73 }, { 100.0, 0, 100, 73, 77, 73 },
        // post gain, -24 to 24
        { 0.0, -24, 24, 73, 77, 37 }, { 24.0, -24, 24, 73, 77, 73 }, { -24.0, -24, 24, 73, 77, 0 },
        // drive, -48 to -15, multiplier 76
        { -36.0, -48, -15, 76, 77, 28 }, { -48.0, -48, -15, 76, 77, 0 }, { -15.0, -48, -15, 76, 77, 76 },
        // values outside the range stay on the strip
        { 130.0, 0, 100, 73, 77, 76 }, { -5.0, 0, 100, 73, 77, 0 },
    };

    // Rounding up makes 0.1 of 100 leave frame 0 already (0.073 gives 1). The value 130 gives 95,
    // which is cut to the last frame, 76.
    for (const auto& c : cases)
        EXPECT_EQ (FilmStripKnobLook::frameIndexFor (c.value, c.minimum, c.maximum, c.multiplier, c.frameCount), c.expectedFrame)
            << c.value << " in " << c.minimum << " to " << c.maximum;
}

TEST (FilmStripKnobLook, DrawsExactlyTheChosenFrameAtItsOwnSize)
{
    CustomLookAndFeel2b drive;
    CustomLookAndFeel3 small;
    CustomLookAndFeel3b driveType;

    // Without these checks a missing strip could pass, since an image returns a transparent colour
    // for any pixel outside its bounds.
    ASSERT_TRUE (drive.knobStrip.isValid());
    ASSERT_TRUE (small.knobStrip.isValid());
    ASSERT_TRUE (driveType.knobStrip.isValid());

    EXPECT_TRUE (sameRegion (paintKnob (drive, -48, -15, -36, 330, 287), drive.knobStrip, 28 * 287));
    EXPECT_TRUE (sameRegion (paintKnob (small, 0, 100, 100, 90, 87), small.knobStrip, 73 * 87));
    EXPECT_TRUE (sameRegion (paintKnob (driveType, 1, 6, 4, 274, 278), driveType.knobStrip, 3 * 278));
    // Value 5 selects frame 4, so comparing it with frame 3 must fail. This shows that
    // sameRegion() can tell neighbouring frames apart.
    EXPECT_FALSE (sameRegion (paintKnob (driveType, 1, 6, 5, 274, 278), driveType.knobStrip, 3 * 278));
}

TEST (FilmStripKnobLook, LooksOfOneStripShareOneDecodedImage)
{
    CustomLookAndFeel3 first, second;
    // Compares the identity of the pixel data, not its contents: two separately decoded copies
    // would fail.
    EXPECT_EQ (first.knobStrip.getPixelData(), second.knobStrip.getPixelData());
}

TEST (OstrelSimpleButton, DrawsTheRestingOrPressedFrameIntoTheUpperHalf)
{
    // A 2-frame picture: red on top, blue below.
    juce::Image picture (juce::Image::ARGB, 60, 120, true);
    {
        // The inner scope ends the drawing context before the picture is handed to the button.
        juce::Graphics g (picture);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 60, 60);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 60, 60, 60);
    }

    OstrelSimpleButton button ("Save Button");
    button.buttonImage = picture;
    button.setSize (60, 120);

    auto paint = [&button] (bool down)
    {
        juce::Image image (juce::Image::ARGB, 60, 120, true);
        juce::Graphics g (image);
        // The highlight argument is true in both states, so only `down` may change the frame.
        button.paintButton (g, true, down);
        return image;
    };

    const auto resting = paint (false);
    EXPECT_EQ (resting.getPixelAt (30, 30), juce::Colours::red);
    EXPECT_EQ (resting.getPixelAt (30, 90).getAlpha(), 0) << "the lower half stays transparent";

    const auto pressed = paint (true);
    EXPECT_EQ (pressed.getPixelAt (30, 30), juce::Colours::blue);

    // Integer division gives frames of 30 rows: the pressed one starts at row 30 and row 60 is
    // unused.
    EXPECT_EQ (OstrelSimpleButton::sourceRowFor (61, true), 30) << "an odd picture loses its last row";
    EXPECT_EQ (OstrelSimpleButton::sourceRowFor (61, false), 0);
}

TEST (EmbeddedPictures, DecodeToTheirLayoutSizes)
{
    struct Picture
    {
        const char* data;
        int size, width, height;
        bool alpha;
    };

    // Strip heights are frame count times frame height: 77 * 287 = 22099, 6 * 278 = 1668, 77 * 87
    // = 6699 and 77 * 261 = 20097. A button picture holds two frames of 60 rows.
    const Picture pictures[] = {
        { BinaryData::background_png, BinaryData::background_pngSize, 2043, 800, false },
        { BinaryData::preDriveKnob_png, BinaryData::preDriveKnob_pngSize, 330, 22099, true },
        { BinaryData::driveTypeKnob_png, BinaryData::driveTypeKnob_pngSize, 274, 1668, true },
        { BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize, 90, 6699, true },
        { BinaryData::meterStrip_png, BinaryData::meterStrip_pngSize, 539, 20097, true },
        { BinaryData::saveButton_png, BinaryData::saveButton_pngSize, 60, 120, true },
        { BinaryData::deleteButton_png, BinaryData::deleteButton_pngSize, 60, 120, true },
        { BinaryData::previousButton_png, BinaryData::previousButton_pngSize, 60, 120, true },
        { BinaryData::nextButton_png, BinaryData::nextButton_pngSize, 60, 120, true },
    };

    for (const auto& picture : pictures)
    {
        const auto image = juce::ImageFileFormat::loadFrom (picture.data, static_cast<size_t> (picture.size));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), picture.width);
        EXPECT_EQ (image.getHeight(), picture.height);
        EXPECT_EQ (image.hasAlphaChannel(), picture.alpha) << picture.width << " x " << picture.height;
    }
}
