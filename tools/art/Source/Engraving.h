#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// Text as outlines, so it can be filled several times with small offsets to
// look cut into the panel.

// The text's outline centred on a point (by its ink, so capitals sit exactly
// on the point).
juce::Path centredTextPath (const juce::Font& font, const juce::String& text, juce::Point<float> centre);

// The text's outline on a baseline, anchored left, centre or right at x.
juce::Path baselineTextPath (const juce::Font& font, const juce::String& text, float x, float baseline,
                             juce::Justification horizontal);

// Lettering engraved into light metal and filled with dark paint: a bright
// lower lip where the cut catches the light, then the paint.
void engraveOnLightMetal (juce::Graphics& g, const juce::Path& shape, juce::Colour ink);

// Lettering engraved into dark anodised metal: the cut shows the bare metal,
// with a shadow along its upper edge.
void engraveOnDarkMetal (juce::Graphics& g, const juce::Path& shape, juce::Colour ink);
} // namespace korva::art
