#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the editor keeps its size: one small settings file shared by every instance. */
namespace EditorSettings
{
/** The settings key that holds the editor's scale. */
inline constexpr const char* sizeRatioKey = "sizeRatio";

/** The storage options of the settings file. */
juce::PropertiesFile::Options options();

/** Removes a settings file that is not plain UTF-8 text (damaged, or not written by this
    program, which writes XML only), so that it reads as a missing file. JUCE's XML reader
    decodes the file as UTF-8 without checking it and reads past the end of the text on
    some invalid byte sequences; call this before the file is opened. */
void discardUnreadableFile();

/** Puts the settings file in another folder (an absolute path), for a sandboxed run
    such as a test; an empty path restores the system's location. */
void setFolderOverride (const juce::String& absoluteFolder);
} // namespace EditorSettings
