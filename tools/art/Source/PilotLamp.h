#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// A lit orange jewel lamp in a chrome bezel, with its glow spilling onto the
// panel around it.
void drawPilotLamp (juce::Graphics& g, juce::Point<float> centre, float lensRadius, float bezelRadius);
} // namespace korva::art
