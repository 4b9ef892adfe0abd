#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// A pan-head Phillips screw seen from the front, lit from above. The cross is
// turned by slotDegrees so a row of screws doesn't look stamped out.
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotDegrees);

// A rack-ear slot (an elongated hole) with a screw sitting in it.
void drawRackSlotWithScrew (juce::Graphics& g, juce::Point<float> centre, float slotLength,
                            float screwRadius, float slotDegrees);
} // namespace korva::art
