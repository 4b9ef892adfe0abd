/*
 * Steps through or deletes presets by changing the selector's selected item, leaving loading to
 * whatever listens for that change.
 */
#include "PresetBarActions.h"

#include <presets/PresetBox.h>

void PresetBarActions::deleteSelectedPreset (PresetBox& box, ProcessorPresetManager& manager)
{
    const auto index = box.getSelectedItemIndex();
    // The menu index is used directly on presetFiles, so both must keep the same order; no
    // selection (-1) yields an empty file, rejected below.
    const auto file = juce::isPositiveAndBelow (index, manager.presetFiles.size()) ? manager.presetFiles[index] : juce::File();

    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return;

    file.deleteFile();
    box.presetModifiedValue = false;
    box.presetNameValue = juce::String();
    box.refreshMenu();
    box.setSelectedId (0, juce::sendNotificationSync);
}

void PresetBarActions::selectPreviousPreset (juce::ComboBox& box)
{
    auto index = box.getSelectedItemIndex();

    // Both -1 and 0 become the count: with 5 items, index 5 - 1 selects the last.
    if (index <= 0)
        index = box.getNumItems();

    box.setSelectedId (box.getItemId (index - 1), juce::sendNotificationAsync);
}

void PresetBarActions::selectNextPreset (juce::ComboBox& box)
{
    const auto count = box.getNumItems();

    // An empty list would make the modulo below divide by zero.
    if (count == 0)
    {
        box.setSelectedId (0, juce::sendNotificationAsync);
        return;
    }

    box.setSelectedId (box.getItemId ((box.getSelectedItemIndex() + 1) % count), juce::sendNotificationAsync);
}
