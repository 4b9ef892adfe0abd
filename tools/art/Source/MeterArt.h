#pragma once

#include "ArtFonts.h"

namespace korva::art
{
// The gain-reduction meter. The panel carries the bezel and the printed face;
// the strip carries what moves or sits in front of the face: the needle, its
// shadow and the glass.

// Draws the bezel and the face with its 0 to 30 dB scale, in panel coordinates.
void drawMeterFace (juce::Graphics& g, const ArtFonts& fonts);

// 539 x 20097: 77 frames of 539 x 261, frame 0 at the bottom. Frame k points
// at k x 30 / 77 dB. The plug-in stretches each frame's left 531 columns to
// 539, so the frames are drawn pre-squeezed by 531 / 539 horizontally.
juce::Image renderMeterStrip();

// Frame k alone, as stored in the strip (squeezed).
juce::Image renderMeterFrame (int frame);

// The left 531 columns of a stored frame stretched to 539, as the plug-in
// draws them.
juce::Image stretchAsShown (const juce::Image& storedFrame);

// Frame k of the meter strip as the plug-in shows it on screen (stretched),
// for previews.
juce::Image meterFrameAsShown (const juce::Image& strip, int frame);
} // namespace korva::art
