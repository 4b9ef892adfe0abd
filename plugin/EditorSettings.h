#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the editor keeps its size: one small settings file shared by every instance. */
namespace EditorSettings
{
/** The settings key that holds the editor's scale. */
inline constexpr const char* sizeRatioKey = "sizeRatio";

/** The scale stored under sizeRatioKey (the number its text starts with, as JUCE's
    getDoubleValue reads it, but without JUCE's reader: see numberAtStartOf), or the
    fallback when the key is missing or its text starts with no number a double holds.
    A set that lacks the key is looked up in its fallback set, as getDoubleValue does. */
double storedScale (const juce::PropertySet& settings, double fallback);

/** The storage options of the settings file. */
juce::PropertiesFile::Options options();

/** The two files that JUCE opens for these options: the all-users file and the per-user
    file of the same name (ApplicationProperties reads both). */
struct Files
{
    juce::File allUsers, perUser;
};

Files files();

/** Removes a settings file that this program cannot have written (damaged, or foreign),
    so that it reads as a missing file: one that is not UTF-8 text, or that holds a
    processing instruction other than the leading XML declaration, a comment, a CDATA
    section, a character reference that is damaged or names no character, or a value
    holding an element. JUCE's XML reader decodes the file as UTF-8 without checking it,
    reads past the end of the text on some invalid byte sequences and cut references, can
    loop for ever on damaged processing instructions, and crashes on some elements nested
    inside a value; call this before the file is opened. */
void discardUnreadableFile (const juce::File& file);

/** Puts the two settings files in other folders (absolute paths), for a sandboxed run
    such as a test; empty paths restore the system's locations. */
void setFolderOverride (const juce::String& allUsersFolder, const juce::String& perUserFolder);

/** For a run of a tool that must leave the user's files alone: a fresh temporary folder that
    holds both settings files and a documents folder for the presets. The folder goes with
    everything in it, and the system's settings locations come back, when this goes. */
class ScopedSandbox
{
public:
    explicit ScopedSandbox (const juce::String& nameForTheFolder);
    ~ScopedSandbox();

    /** The documents folder to give the processor. */
    juce::File documents() const { return folder.getChildFile ("Documents"); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedSandbox)
};
} // namespace EditorSettings
