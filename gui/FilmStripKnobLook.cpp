/*
 * Turns a slider's value into a frame number and copies that frame from a vertical strip to the
 * slider's position. The strip comes from LazyFilmStrip, and each draw asks it to decode the rows
 * of the wanted frame before they are copied. The classes at the end only supply a picture and its
 * frame geometry.
 */
#include "FilmStripKnobLook.h"

#include <BinaryData.h>

#include <cmath>

FilmStripKnobLook::FilmStripKnobLook (const void* stripData, int stripSize, int frameWidthToUse, int frameHeightToUse,
                                      int frameCountToUse, int indexMultiplierToUse)
    : strip (LazyFilmStrip::forPicture (stripData, stripSize)),
      frameWidth (frameWidthToUse), frameHeight (frameHeightToUse),
      frameCount (frameCountToUse), indexMultiplier (indexMultiplierToUse)
{
    knobStrip = strip->image();
}

int FilmStripKnobLook::frameIndexFor (double value, double minimum, double maximum, int multiplier, int count)
{
    // Avoids dividing by zero on an empty range; written negated so that a NaN bound also gives
    // frame 0.
    if (! (maximum > minimum))
        return 0;

    const auto proportion = (value - minimum) / (maximum - minimum);
    // With multiplier 73, a slider at half its range gives ceil(36.5) = frame 37, and the maximum
    // gives 73.
    const auto frame = static_cast<int> (std::ceil (proportion * multiplier));
    return juce::jlimit (0, count - 1, frame);
}

void FilmStripKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    if (! knobStrip.isValid())
        return;

    const auto frame = frameIndexFor (slider.getValue(), slider.getMinimum(), slider.getMaximum(), indexMultiplier, frameCount);
    // Must come before drawImage, which would otherwise copy rows not yet decoded.
    knobStrip = strip->withRowsDecoded (frame * frameHeight, frameHeight);
    g.drawImage (knobStrip, x, y, frameWidth, frameHeight, 0, frame * frameHeight, frameWidth, frameHeight, false);
}

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : FilmStripKnobLook (BinaryData::preDriveKnob_png, BinaryData::preDriveKnob_pngSize, 330, 287, 77, 76)
{
}

CustomLookAndFeel3::CustomLookAndFeel3()
    : FilmStripKnobLook (BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize, 90, 87, 77, 73)
{
}

CustomLookAndFeel3b::CustomLookAndFeel3b()
    : FilmStripKnobLook (BinaryData::driveTypeKnob_png, BinaryData::driveTypeKnob_pngSize, 274, 278, 6, 5)
{
}
