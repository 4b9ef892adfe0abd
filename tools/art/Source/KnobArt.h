#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// Film strips of the three knobs. Every frame shows the whole knob on a
// transparent ground; the light stays put while the knob turns, so only the
// pointer and the grip move from frame to frame.

// 330 x 22099: 77 frames of 330 x 287, white dot from seven to five o'clock.
juce::Image renderDriveKnobStrip();

// 274 x 1668: 6 frames of 274 x 278, fluted pointer knob, upper left to lower right.
juce::Image renderDriveTypeKnobStrip();

// 90 x 6699: 77 frames of 90 x 87, small knob with a line pointer.
juce::Image renderSmallKnobStrip();

// One frame cut out of a top-down strip.
juce::Image frameOf (const juce::Image& strip, int frameHeight, int frame);

// What the panel shows under each knob: the shadow its body casts. The
// shapes match the knobs in the strips.
enum class KnobKind { drive, driveType, small };
void drawKnobShadow (juce::Graphics& g, KnobKind kind, juce::Point<float> centre);
} // namespace korva::art
