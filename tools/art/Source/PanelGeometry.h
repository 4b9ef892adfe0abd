#pragma once

#include <juce_graphics/juce_graphics.h>

// Where things sit on the 2043 x 800 panel and how far each control turns.
// The panel and the film strips both read these numbers, so a printed scale
// and the frame that should point at it can never drift apart.
namespace korva::art::geometry
{
constexpr int panelWidth = 2043;
constexpr int panelHeight = 800;

// Angles are in degrees, clockwise from twelve o'clock.
inline float radiansFromTwelve (float degrees) { return juce::degreesToRadians (degrees); }

// A point at the given radius and clock angle around a centre (y grows downwards).
inline juce::Point<float> pointOnDial (juce::Point<float> centre, float radius, float degrees)
{
    const auto a = radiansFromTwelve (degrees);
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

//==============================================================================
// Top bar and preset bar (the selector and buttons are drawn by the plug-in).
constexpr int topBarHeight = 140;
constexpr int rackEarWidth = 78;
const juce::Rectangle<int> presetSelectorBounds { 775, 31, 400, 80 };
const juce::Rectangle<float> presetFieldBounds { 768.0f, 43.0f, 414.0f, 56.0f };
const juce::Rectangle<int> previousButtonBounds { 1261, 38, 60, 60 };
const juce::Rectangle<int> nextButtonBounds { 1308, 38, 60, 60 };
const juce::Rectangle<int> saveButtonBounds { 1417, 36, 60, 60 };
const juce::Rectangle<int> deleteButtonBounds { 1488, 36, 60, 60 };

//==============================================================================
// Drive knob: 77 frames, seven o'clock to five o'clock in equal steps.
namespace drive
{
    const juce::Rectangle<int> frameBounds { 320, 239, 330, 287 };
    constexpr int frameCount = 77;
    constexpr float startDegrees = -150.0f;
    constexpr float endDegrees = 150.0f;
    const juce::Point<float> centreInFrame { 165.0f, 143.5f };
    const juce::Point<float> centre { 320.0f + 165.0f, 239.0f + 143.5f };
    constexpr float skirtRadius = 116.0f;
    constexpr float bodyRadius = 100.0f;
    constexpr float capRadius = 80.0f;
    constexpr float dotRingRadius = 134.0f;

    inline float degreesForFrame (int frame)
    {
        return startDegrees + (endDegrees - startDegrees) * (float) frame / (float) (frameCount - 1);
    }
}

//==============================================================================
// Drive-type selector: six detents from upper left (slow) to lower right (fast).
namespace driveType
{
    const juce::Rectangle<int> frameBounds { 1483, 259, 274, 278 };
    constexpr int frameCount = 6;
    constexpr float startDegrees = -60.0f;
    constexpr float stepDegrees = 36.0f;
    const juce::Point<float> centreInFrame { 137.0f, 139.0f };
    const juce::Point<float> centre { 1483.0f + 137.0f, 259.0f + 139.0f };
    constexpr float bodyRadius = 84.0f;
    constexpr float capRadius = 58.0f;
    constexpr float dotRingRadius = 116.0f;

    inline float degreesForFrame (int frame) { return startDegrees + stepDegrees * (float) frame; }
}

//==============================================================================
// Small knobs (output and mix). The plug-in never shows a frame past 73, so
// frame 73 is the panel's maximum; frames 74 to 76 carry on at the same step.
namespace smallKnob
{
    constexpr int frameCount = 77;
    constexpr int topShownFrame = 73;
    constexpr float startDegrees = -135.0f;
    constexpr float endDegrees = 135.0f;
    const juce::Point<float> centreInFrame { 45.0f, 43.5f };
    const juce::Rectangle<int> outputFrameBounds { 1432, 649, 90, 87 };
    const juce::Rectangle<int> mixFrameBounds { 1633, 649, 90, 87 };
    constexpr float skirtRadius = 36.0f;
    constexpr float bodyRadius = 30.0f;
    constexpr float capRadius = 23.0f;
    constexpr float scaleInnerRadius = 46.0f;

    inline float degreesForFrame (int frame)
    {
        return startDegrees + (endDegrees - startDegrees) * (float) frame / (float) topShownFrame;
    }

    inline juce::Point<float> centreOf (juce::Rectangle<int> frameBounds)
    {
        return frameBounds.getPosition().toFloat() + centreInFrame;
    }
}

//==============================================================================
// Gain-reduction meter. The window is the meter component's bounds; the needle
// pivots below it, hidden by the face's lower cover.
namespace meter
{
    const juce::Rectangle<int> windowBounds { 790, 228, 539, 261 };
    constexpr int frameCount = 77;
    constexpr float maxReductionDb = 30.0f;

    // The plug-in stretches the left 531 columns of a frame to 539 on screen.
    constexpr float shownSourceWidth = 531.0f;
    constexpr float stripToScreenX = 539.0f / shownSourceWidth;

    // In window coordinates.
    const juce::Point<float> pivot { 269.5f, 300.0f };
    constexpr float windowCornerRadius = 14.0f;
    constexpr float coverRadius = 108.0f;   // dark cover round the pivot
    constexpr float scaleRadius = 222.0f;   // printed arc
    constexpr float needleLength = 246.0f;
    constexpr float zeroDegrees = 42.0f;    // no reduction: needle to the right
    constexpr float fullDegrees = -42.0f;   // 30 dB: needle to the left

    // The scale is spread out at the low end, where a compressor spends most
    // of its time: position = ln (1 + dB / 6) / ln 6 of the sweep.
    constexpr float scaleKneeDb = 6.0f;

    inline float sweepFraction (float reductionDb)
    {
        const auto db = juce::jlimit (0.0f, maxReductionDb, reductionDb);
        return std::log1p (db / scaleKneeDb) / std::log1p (maxReductionDb / scaleKneeDb);
    }

    inline float degreesForReduction (float reductionDb)
    {
        return zeroDegrees + (fullDegrees - zeroDegrees) * sweepFraction (reductionDb);
    }

    // Frame k shows the reading k x 30 / 77 dB (the plug-in picks frame
    // trunc (dB x 77 / 30)).
    inline float reductionForFrame (int frame)
    {
        return (float) frame * maxReductionDb / (float) frameCount;
    }
}

//==============================================================================
// Pilot lamp, bottom left.
namespace lamp
{
    const juce::Point<float> centre { 190.0f, 690.0f };
    constexpr float lensRadius = 17.0f;
    constexpr float bezelRadius = 27.0f;
}
} // namespace korva::art::geometry
