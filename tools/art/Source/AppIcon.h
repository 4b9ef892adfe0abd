#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// The Standalone's desktop icon, size x size with alpha: the drive knob on a
// rounded square of dark brushed metal, with the panel's lit pilot lamp.
juce::Image renderAppIcon (int size);
} // namespace korva::art
