#pragma once

#include "ArtFonts.h"

namespace korva::art
{
// The 2043 x 800 front panel, opaque RGB: brushed metal between dark rack
// ears, the dark top bar with the preset field and the logo, the printed
// scales round every knob, the meter's bezel and face, and the pilot lamp.
juce::Image renderBackground (const ArtFonts& fonts);
} // namespace korva::art
