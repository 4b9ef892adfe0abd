#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// Looking aids, never shipped: the panel with every strip's frame pasted
// where the plug-in draws it, for a few sets of control positions, plus
// single frames. Written as PNG into directory.
struct PanelPictures
{
    juce::Image background, driveKnob, driveTypeKnob, smallKnob, meter;
    juce::Image saveButton, deleteButton, previousButton, nextButton;
};

void writePreviews (const PanelPictures& pictures, const juce::File& directory);
} // namespace korva::art
