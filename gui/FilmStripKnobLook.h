#pragma once

#include "LazyFilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws a rotary slider as one frame of a pre-rendered film strip (frames of equal
    size stacked vertically, frame 0 at the top) and nothing else: no track, pointer or
    text. The frame follows the slider's value linearly across its range. */
class FilmStripKnobLook : public juce::LookAndFeel_V4
{
public:
    /** Frame for `value` in [minimum, maximum]: ceil(proportion × indexMultiplier), so
        frame 0 shows only at the exact minimum. Clamped to the strip's frames. */
    static int frameIndexFor (double value, double minimum, double maximum, int indexMultiplier, int frameCount);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The strip as last drawn from: frames are decoded as they are first shown. */
    juce::Image knobStrip;

protected:
    FilmStripKnobLook (const void* stripData, int stripSize, int frameWidthToUse, int frameHeightToUse,
                       int frameCountToUse, int indexMultiplierToUse);

private:
    const std::shared_ptr<LazyFilmStrip> strip;
    const int frameWidth, frameHeight, frameCount, indexMultiplier;
};

/** The drive knob: 77 frames of 330 × 287. */
class CustomLookAndFeel2b : public FilmStripKnobLook
{
public:
    CustomLookAndFeel2b();
};

/** The small post-gain and mix knobs: 77 frames of 90 × 87, of which frames 0 to 73 are used. */
class CustomLookAndFeel3 : public FilmStripKnobLook
{
public:
    CustomLookAndFeel3();
};

/** The six-position drive-type selector: 6 frames of 274 × 278. */
class CustomLookAndFeel3b : public FilmStripKnobLook
{
public:
    CustomLookAndFeel3b();
};
