#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
enum class ButtonIcon { save, remove, previous, next };

// A 60 x 120 two-frame button picture: the icon in dim grey on top (at rest)
// and in bright white below (pressed), on a transparent ground.
juce::Image renderButton (ButtonIcon icon);

// Draws the icon into a 60 x 60 frame at the context's origin.
void drawButtonIcon (juce::Graphics& g, ButtonIcon icon, juce::Colour colour);

constexpr int buttonFrameSize = 60;
} // namespace korva::art
