/*
 * Converts text to outlines, places them by their drawn shape and fills them so that they look cut
 * into metal. Callers get a path from one of the two placing functions and can pass it to either
 * engraving function. The engraving fills the path three times, with the ink last, so only thin
 * rims of the first two fills stay visible.
 */
#include "Engraving.h"

namespace korva::art
{
namespace
{
    juce::Path outlineAt (const juce::Font& font, const juce::String& text, float x, float baseline)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, x, baseline);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    }
}

// Centres the bounds of the visible glyph shapes, not the line box, so capitals and digits without
// descenders sit truly in the middle.
juce::Path centredTextPath (const juce::Font& font, const juce::String& text, juce::Point<float> centre)
{
    auto path = outlineAt (font, text, 0.0f, 0.0f);
    const auto ink = path.getBounds();
    path.applyTransform (juce::AffineTransform::translation (centre - ink.getCentre()));
    return path;
}

juce::Path baselineTextPath (const juce::Font& font, const juce::String& text, float x, float baseline,
                             juce::Justification horizontal)
{
    auto path = outlineAt (font, text, 0.0f, baseline);
    // The right edge of the drawn shape, measured from a start at x = 0. If it is 41 and x is 100,
    // right alignment shifts by 59 and the ink ends exactly at 100, while centring shifts by 79.5.
    const auto width = path.getBounds().getRight();

    if (horizontal.testFlags (juce::Justification::horizontallyCentred))
        x -= width * 0.5f;
    else if (horizontal.testFlags (juce::Justification::right))
        x -= width;

    path.applyTransform (juce::AffineTransform::translation (x, 0.0f));
    return path;
}

// The light rim lies below and the dark one above, as if light from above caught the lower edge of
// the cut.
void engraveOnLightMetal (juce::Graphics& g, const juce::Path& shape, juce::Colour ink)
{
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, 1.2f));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, -0.6f));
    g.setColour (ink);
    g.fillPath (shape);
}

// Same lighting with other weights: a dark plate needs a strong shadow above, and only a faint
// highlight below.
void engraveOnDarkMetal (juce::Graphics& g, const juce::Path& shape, juce::Colour ink)
{
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, -1.2f));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (ink);
    g.fillPath (shape);
}
} // namespace korva::art
