/*
 * Paints the lamp into the caller's graphics context in layers from back to front: glow, bezel
 * with its shadow, lens, facets and reflection. Later layers cover parts of earlier ones, so the
 * order of the fills must stay. Most sizes follow the two radii, but the bezel's inner step and
 * the line widths are fixed in pixels, so a lamp drawn at another size is not an exact
 * enlargement.
 */
#include "PilotLamp.h"

#include "Metal.h"

namespace korva::art
{
namespace
{
    juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
    }

    const juce::Colour lampOrange { 0xffff7a12 };
}

void drawPilotLamp (juce::Graphics& g, juce::Point<float> centre, float lensRadius, float bezelRadius)
{
    // Glow on the metal around the lamp.
    const auto glowRadius = bezelRadius * 3.4f;
    // The second point lies one glowRadius from the centre, which makes the gradient end where the
    // ellipse does. The alpha is zero there, so the glow has no visible rim.
    juce::ColourGradient glow (lampOrange.withAlpha (0.42f), centre, lampOrange.withAlpha (0.0f),
                               centre.translated (glowRadius, 0.0f), true);
    // This stop sits at 0.35 x 3.4 = 1.19 bezel radii, just outside the chrome. A straight fade
    // would still have an alpha of about 0.27 here, so 0.16 makes the glow drop faster near the
    // lamp.
    glow.addColour (0.35, lampOrange.withAlpha (0.16f));
    g.setGradientFill (glow);
    g.fillEllipse (circle (centre, glowRadius));

    // Chrome bezel: a knurled-looking ring, lit from above.
    juce::Path bezel;
    bezel.addEllipse (circle (centre, bezelRadius));
    drawSoftShadow (g, bezel, juce::Colours::black.withAlpha (0.5f), 8, { 1, 4 });
    g.setGradientFill ({ juce::Colour (0xfff4f5f6), centre.x, centre.y - bezelRadius,
                         juce::Colour (0xff575b60), centre.x, centre.y + bezelRadius, false });
    g.fillPath (bezel);
    // The inner disc runs from dark to light, the reverse of the outer one, so the ring reads as
    // sloping inwards. bezelRadius has to exceed 4 for this disc to have a size.
    g.setGradientFill ({ juce::Colour (0xff5a5e63), centre.x, centre.y - bezelRadius * 0.8f,
                         juce::Colour (0xffe8eaec), centre.x, centre.y + bezelRadius * 0.8f, false });
    g.fillEllipse (circle (centre, bezelRadius - 4.0f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (circle (centre, lensRadius + 1.0f), 2.0f);

    // The lens: hot and pale at the filament, deep orange at its edge.
    juce::ColourGradient lens (juce::Colour (0xfffff1c4), centre.translated (0.0f, 2.0f),
                               juce::Colour (0xffd94f00), centre.translated (lensRadius, 2.0f), true);
    lens.addColour (0.35, juce::Colour (0xffffb347));
    lens.addColour (0.75, lampOrange);
    g.setGradientFill (lens);
    g.fillEllipse (circle (centre, lensRadius));

    // Facets of the jewel: a ring of faint lines.
    g.setColour (juce::Colours::white.withAlpha (0.14f));

    for (int i = 0; i < 12; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * (float) i / 12.0f;
        // Angles run clockwise from twelve, with y growing downwards: i = 3 gives 90 degrees and
        // the direction (1, 0), to the right.
        const auto inner = centre + juce::Point<float> (std::sin (a), -std::cos (a)) * (lensRadius * 0.45f);
        const auto outer = centre + juce::Point<float> (std::sin (a), -std::cos (a)) * (lensRadius * 0.95f);
        g.drawLine ({ inner, outer }, 1.0f);
    }

    // Reflection of the room light on the dome.
    juce::ColourGradient sparkle (juce::Colours::white.withAlpha (0.85f), centre.translated (-lensRadius * 0.35f, -lensRadius * 0.45f),
                                  juce::Colours::white.withAlpha (0.0f), centre.translated (-lensRadius * 0.35f + lensRadius * 0.45f, -lensRadius * 0.45f), true);
    g.setGradientFill (sparkle);
    // The spot has the same radius as its gradient, so it fades out at its own edge. It reaches
    // about 1.02 lens radii from the centre, where almost nothing of it is left.
    g.fillEllipse (circle (centre.translated (-lensRadius * 0.35f, -lensRadius * 0.45f), lensRadius * 0.45f));
}
} // namespace korva::art
