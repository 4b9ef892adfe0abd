/*
 * Draws a screw head by itself, or a rack slot with a washer and that same screw on top. Both
 * functions work from the back forwards around one shared centre, and drawRackSlotWithScrew ends
 * by calling drawScrew. Sizes come mainly from the screw's radius, while slotDegrees turns nothing
 * but the cross, so the shading keeps one light direction on every screw.
 */
#include "Screws.h"

#include "Metal.h"

namespace korva::art
{
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotDegrees)
{
    const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

    juce::Path headShape;
    headShape.addEllipse (head);
    // Both values grow with the head but never vanish: a radius of 10 gives 7 and an offset of 2,
    // and rounding up keeps the offset at one pixel or more for a small screw.
    drawSoftShadow (g, headShape, juce::Colours::black.withAlpha (0.55f), (int) (radius * 0.5f) + 2,
                    { 0, (int) std::ceil (radius * 0.15f) });

    // Domed head: bright towards the light, falling off to the lower right.
    juce::ColourGradient dome (juce::Colour (0xffeceef0), centre.x - radius * 0.45f, centre.y - radius * 0.55f,
                               juce::Colour (0xff5c6066), centre.x + radius * 0.7f, centre.y + radius * 0.8f, true);
    dome.addColour (0.45, juce::Colour (0xffb4b8bd));
    g.setGradientFill (dome);
    g.fillEllipse (head);

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // Reducing by half the line width keeps the whole outline inside the head.
    g.drawEllipse (head.reduced (0.4f), 0.8f);

    // Phillips recess: a dark cross with a lit lower edge on each arm.
    const auto armLength = radius * 1.15f;
    const auto armWidth = radius * 0.26f;
    // The cross is built around the origin so that it turns about its own middle.
    juce::Path cross;
    cross.addRoundedRectangle (-armLength * 0.5f, -armWidth * 0.5f, armLength, armWidth, armWidth * 0.4f);
    cross.addRoundedRectangle (-armWidth * 0.5f, -armLength * 0.5f, armWidth, armLength, armWidth * 0.4f);
    // The rotation has to come before the move; the other way round, the cross would swing around
    // the context's origin.
    const auto placeCross = juce::AffineTransform::rotation (juce::degreesToRadians (slotDegrees))
                                .translated (centre.x, centre.y);

    g.setColour (juce::Colours::white.withAlpha (0.45f));
    // The light copy is shifted after the rotation, so it peeks out straight below the dark cross
    // whatever slotDegrees is. The dark cross must follow, to cover the rest of it.
    g.fillPath (cross, placeCross.translated (0.0f, radius * 0.07f));
    g.setColour (juce::Colour (0xff24262a));
    g.fillPath (cross, placeCross);
}

void drawRackSlotWithScrew (juce::Graphics& g, juce::Point<float> centre, float slotLength,
                            float screwRadius, float slotDegrees)
{
    // Leaves 3 pixels above and below the head: a radius of 20 gives a slot 46 high.
    const auto slotHeight = screwRadius * 2.0f + 6.0f;
    const auto slot = juce::Rectangle<float> (slotLength, slotHeight).withCentre (centre);

    // The hole through the ear: nearly black, its upper edge in shadow.
    g.setColour (juce::Colour (0xff0b0c0d));
    // A corner radius of half the height makes the ends semicircles.
    g.fillRoundedRectangle (slot, slotHeight * 0.5f);
    // The gradient starts at the slot's middle and is clear above it, so only the lower half of
    // the outline catches light.
    juce::ColourGradient rim (juce::Colours::white.withAlpha (0.0f), slot.getX(), slot.getCentreY(),
                              juce::Colours::white.withAlpha (0.16f), slot.getX(), slot.getBottom(), false);
    g.setGradientFill (rim);
    g.drawRoundedRectangle (slot.reduced (0.5f), slotHeight * 0.5f, 1.2f);

    // Washer under the screw head.
    const auto washer = juce::Rectangle<float> (screwRadius * 2.5f, screwRadius * 2.5f).withCentre (centre);
    juce::ColourGradient washerShade (juce::Colour (0xffc9ccd0), washer.getX(), washer.getY(),
                                      juce::Colour (0xff55595e), washer.getRight(), washer.getBottom(), false);
    g.setGradientFill (washerShade);
    // At 1.25 screw radii the washer shows as a ring around the head. For radii above 12 it is
    // also taller than the slot and overlaps the metal.
    g.fillEllipse (washer);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (washer.reduced (0.4f), 0.8f);

    drawScrew (g, centre, screwRadius, slotDegrees);
}
} // namespace korva::art
