#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the editor keeps its size: one small settings file shared by every instance. */
namespace EditorSettings
{
/** The settings key that holds the editor's scale. */
inline constexpr const char* sizeRatioKey = "sizeRatio";

/** The storage options of the settings file. */
juce::PropertiesFile::Options options();

/** Puts the settings file in another folder (an absolute path), for a sandboxed run
    such as a test; an empty path restores the system's location. */
void setFolderOverride (const juce::String& absoluteFolder);
} // namespace EditorSettings
