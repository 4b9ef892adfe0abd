#include "AppIcon.h"

#include "KnobArt.h"
#include "Metal.h"
#include "PilotLamp.h"

namespace korva::art
{
namespace
{
    constexpr int driveKnobFrameWidth = 330;
    constexpr int driveKnobFrameHeight = 287;
    constexpr int driveKnobPointingUpRight = 52; // a knob turned up a little past noon
}

juce::Image renderAppIcon (int size)
{
    const auto s = static_cast<float> (size);
    juce::Image icon (juce::Image::ARGB, size, size, true);
    juce::Graphics g (icon);

    // The plate: dark brushed metal with a bevelled edge, inset so its shadow fits.
    const auto plate = juce::Rectangle<float> (s, s).reduced (s * 0.06f);
    const auto corner = s * 0.16f;
    juce::Path plateShape;
    plateShape.addRoundedRectangle (plate, corner);
    drawSoftShadow (g, plateShape, juce::Colours::black.withAlpha (0.55f), juce::roundToInt (s * 0.03f),
                    { 0, juce::roundToInt (s * 0.02f) });

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plateShape);
        g.drawImageAt (makeBrushedMetal (size, size, juce::Colour (0xff3a3d42), 10.0f, 77u, juce::Image::RGB), 0, 0);
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.16f), 0.0f, plate.getY(),
                             juce::Colours::black.withAlpha (0.28f), 0.0f, plate.getBottom(), false });
        g.fillPath (plateShape);
    }

    g.setGradientFill ({ juce::Colours::white.withAlpha (0.45f), 0.0f, plate.getY(),
                         juce::Colours::black.withAlpha (0.6f), 0.0f, plate.getBottom(), false });
    g.strokePath (plateShape, juce::PathStrokeType (s * 0.012f));

    // The drive knob itself, one frame of its strip, with the shadow it leaves on the panel.
    const auto strip = renderDriveKnobStrip();
    const auto knob = frameOf (strip, driveKnobFrameHeight, driveKnobPointingUpRight);
    const auto knobArea = juce::Rectangle<float> (s * 0.8f, s * 0.8f * driveKnobFrameHeight / driveKnobFrameWidth)
                              .withCentre ({ s * 0.5f, s * 0.47f });
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (knob, knobArea, juce::RectanglePlacement::centred);

    // The lit pilot lamp in the lower right corner.
    drawPilotLamp (g, { plate.getRight() - s * 0.13f, plate.getBottom() - s * 0.13f }, s * 0.035f, s * 0.055f);
    return icon;
}
} // namespace korva::art
