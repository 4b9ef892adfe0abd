#pragma once

#include <juce_core/juce_core.h>

/** One folder of the preset tree, as the preset menu shows it: every entry with the preset
    extension is a preset (a folder so named too), every other folder a sub-folder; other
    files are not listed. Both lists are sorted by path without regard to case, so the menu
    and the tools read the same on every machine. No GUI: the menu and the renderer share it. */
struct PresetFolderListing
{
    juce::Array<juce::File> subFolders;
    juce::Array<juce::File> presets;
};

PresetFolderListing listPresetFolder (const juce::File& folder, const juce::String& presetExtension);

/** Whether a sub-folder met at this depth (0 for the preset folder's own) is opened: not
    beyond a depth only links can reach, and not through a link back up the tree. */
bool opensPresetSubFolder (const juce::File& subFolder, int depth);
