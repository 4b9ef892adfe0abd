#pragma once

#include "Previews.h"

#include <functional>
#include <optional>

namespace korva::art::test
{
// A picture as committed under resources/images/, decoded as the plug-in
// decodes it. Fails the calling test (and returns an invalid image) when the
// file is missing or unreadable.
juce::Image committedPicture (const juce::String& fileName);

// Every picture rendered afresh by this build, once per test run.
const PanelPictures& freshPictures();

// Decoded pixels of an image after a trip through the PNG writer.
juce::Image throughPng (const juce::Image& image);

// The alpha-weighted centre of the pixels that pass the test, or nothing.
std::optional<juce::Point<float>> centroidOf (const juce::Image& image,
                                              const std::function<bool (juce::Colour)>& isWanted);

// Clock angle in degrees (clockwise from twelve) of p seen from centre.
float clockDegreesOf (juce::Point<float> centre, juce::Point<float> p);

// The brightness of a colour's darkest channel; white paint is high on all three.
inline int darkestChannel (juce::Colour c) { return juce::jmin (c.getRed(), c.getGreen(), c.getBlue()); }
} // namespace korva::art::test
