#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// Surface finishes: brushed sheet metal for the panel and spun (concentric)
// metal for knob caps. Both are seeded so every run gives the same pixels.

// Horizontally brushed metal, width x height, in the image format asked for.
// strength is the brightness swing of the grain in 0..255 levels.
juce::Image makeBrushedMetal (int width, int height, juce::Colour base, float strength,
                              juce::uint32 seed, juce::Image::PixelFormat format);

// A disc of spun metal in a width x height ARGB image: concentric grain with
// the two bright bands a spun surface shows under a light. Outside the disc
// the image is transparent; the rim is anti-aliased.
juce::Image makeSpunMetalDisc (int width, int height, juce::Point<float> centre, float radius,
                               juce::Colour base, float sheen, float lightDegrees, juce::uint32 seed);

// Fills a shape with a soft-edged shadow, offset and blurred.
void drawSoftShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour,
                     int blurRadius, juce::Point<int> offset);
} // namespace korva::art
