// Where each knob frame points, measured from the committed strips, and
// whether the panel has its printed mark there.

#include "ArtTestSupport.h"
#include "PanelGeometry.h"

#include <gtest/gtest.h>

namespace korva::art::test
{
namespace geo = geometry;

namespace
{
    struct KnobCase
    {
        const char* strip;
        int frameHeight;
        juce::Point<float> centreInFrame;
        int frame;
        float expectedDegrees;
    };

    // The sweeps the plug-in's frame choice relies on: the drive knob from
    // seven to five o'clock with twelve at frame 38 (its default -36 dB shows
    // frame 28); the selector from upper left to lower right in 36 degree
    // steps; the small knob from -135 to +135 at frame 73, the last one shown.
    const KnobCase knobCases[] = {
        { "preDriveKnob.png", 287, { 165.0f, 143.5f }, 0, -150.0f },
        { "preDriveKnob.png", 287, { 165.0f, 143.5f }, 28, -150.0f + 28.0f * 300.0f / 76.0f },
        { "preDriveKnob.png", 287, { 165.0f, 143.5f }, 38, 0.0f },
        { "preDriveKnob.png", 287, { 165.0f, 143.5f }, 76, 150.0f },
        { "driveTypeKnob.png", 278, { 137.0f, 139.0f }, 0, -60.0f },
        { "driveTypeKnob.png", 278, { 137.0f, 139.0f }, 1, -24.0f },
        { "driveTypeKnob.png", 278, { 137.0f, 139.0f }, 2, 12.0f },
        { "driveTypeKnob.png", 278, { 137.0f, 139.0f }, 3, 48.0f },
        { "driveTypeKnob.png", 278, { 137.0f, 139.0f }, 4, 84.0f },
        { "driveTypeKnob.png", 278, { 137.0f, 139.0f }, 5, 120.0f },
        { "smallKnob.png", 87, { 45.0f, 43.5f }, 0, -135.0f },
        { "smallKnob.png", 87, { 45.0f, 43.5f }, 37, -135.0f + 37.0f * 270.0f / 73.0f },
        { "smallKnob.png", 87, { 45.0f, 43.5f }, 73, 135.0f },
        { "smallKnob.png", 87, { 45.0f, 43.5f }, 76, 135.0f + 3.0f * 270.0f / 73.0f },
    };

    // The white paint of the pointer: bright on every channel and opaque.
    bool isPointerPaint (juce::Colour c) { return c.getAlpha() == 255 && darkestChannel (c) > 200; }

    std::optional<float> measuredPointerDegrees (const KnobCase& knob)
    {
        const auto strip = committedPicture (knob.strip);

        if (! strip.isValid())
            return std::nullopt;

        const auto frame = strip.getClippedImage ({ 0, knob.frame * knob.frameHeight, strip.getWidth(), knob.frameHeight });
        const auto paint = centroidOf (frame, isPointerPaint);

        if (! paint)
            return std::nullopt;

        return clockDegreesOf (knob.centreInFrame, *paint);
    }

    bool isPanelInk (juce::Colour c) { return c.getPerceivedBrightness() < 0.35f; }
}

TEST (KnobStrips, PointWhereTheFrameNumberSays)
{
    for (const auto& knob : knobCases)
    {
        SCOPED_TRACE (juce::String (knob.strip) + " frame " + juce::String (knob.frame));
        const auto degrees = measuredPointerDegrees (knob);
        ASSERT_TRUE (degrees.has_value()) << "no pointer paint found";
        EXPECT_NEAR (*degrees, knob.expectedDegrees, 1.0f);
    }
}

TEST (KnobStrips, PointAtThePanelsPrintedMarks)
{
    struct MarkCase
    {
        KnobCase knob;
        juce::Point<float> centreOnPanel;
        float markRadius;
    };

    // Ends of the drive ring, all six selector dots, the small knobs' end ticks.
    std::vector<MarkCase> cases {
        { knobCases[0], geo::drive::centre, geo::drive::dotRingRadius },
        { knobCases[3], geo::drive::centre, geo::drive::dotRingRadius },
        { knobCases[10], geo::smallKnob::centreOf (geo::smallKnob::outputFrameBounds), geo::smallKnob::scaleInnerRadius + 4.0f },
        { knobCases[12], geo::smallKnob::centreOf (geo::smallKnob::outputFrameBounds), geo::smallKnob::scaleInnerRadius + 4.0f },
        { knobCases[10], geo::smallKnob::centreOf (geo::smallKnob::mixFrameBounds), geo::smallKnob::scaleInnerRadius + 4.0f },
        { knobCases[12], geo::smallKnob::centreOf (geo::smallKnob::mixFrameBounds), geo::smallKnob::scaleInnerRadius + 4.0f },
    };

    for (int frame = 0; frame < 6; ++frame)
        cases.push_back ({ knobCases[4 + frame], geo::driveType::centre, geo::driveType::dotRingRadius });

    const auto panel = committedPicture ("background.png");
    ASSERT_TRUE (panel.isValid());

    for (const auto& mark : cases)
    {
        SCOPED_TRACE (juce::String (mark.knob.strip) + " frame " + juce::String (mark.knob.frame));
        const auto degrees = measuredPointerDegrees (mark.knob);
        ASSERT_TRUE (degrees.has_value());

        const auto onPanel = geo::pointOnDial (mark.centreOnPanel, mark.markRadius, *degrees);
        EXPECT_TRUE (isPanelInk (panel.getPixelAt ((int) onPanel.x, (int) onPanel.y)))
            << "no printed mark at " << onPanel.toString();
    }
}
} // namespace korva::art::test
