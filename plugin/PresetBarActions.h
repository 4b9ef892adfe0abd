#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetBox;
class ProcessorPresetManager;

/** What the preset bar's buttons do to the preset selector. */
namespace PresetBarActions
{
/** Deletes the selected preset's file at once, clears the current name and the modified
    flag, rebuilds the menu and selects nothing. Does nothing with no selection, a missing
    file or a folder. */
void deleteSelectedPreset (PresetBox& box, ProcessorPresetManager& manager);

/** Moves the selection one item up, wrapping from the first to the last; with nothing
    selected it goes to the last item. The change is announced asynchronously, so the
    selector loads the preset. */
void selectPreviousPreset (juce::ComboBox& box);

/** Moves the selection one item down, wrapping from the last to the first; with nothing
    selected it goes to the first item. */
void selectNextPreset (juce::ComboBox& box);
} // namespace PresetBarActions
