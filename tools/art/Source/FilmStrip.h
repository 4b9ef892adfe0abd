#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace korva::art
{
enum class FrameOrder { topDown, bottomUp };

// Renders frameCount frames of width x frameHeight, stacked vertically in one
// ARGB image. drawFrame draws frame k with its origin at the frame's top-left
// and its clip limited to that frame. With bottomUp, frame 0 is the lowest.
juce::Image renderFilmStrip (int width, int frameHeight, int frameCount, FrameOrder order,
                             const std::function<void (juce::Graphics&, int frame)>& drawFrame);

// Top row of frame k inside a strip.
int frameTop (int frameHeight, int frameCount, int frame, FrameOrder order);

// Writes the image as PNG (RGB when the image has no alpha channel, RGBA
// otherwise). Throws std::runtime_error on failure.
void writePng (const juce::Image& image, const juce::File& file);

// Writes a picture of the editor as a segmented PNG, one segment per frame, so
// that the plug-in can decode each frame on its own when it is first shown.
// Throws std::runtime_error on failure.
void writeFramePng (const juce::Image& image, int frameHeight, const juce::File& file);
} // namespace korva::art
