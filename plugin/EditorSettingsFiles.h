#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The editor's settings, kept as JUCE's ApplicationProperties keeps them: the all-users
    file and the per-user file of the same name, the per-user one falling back to the
    all-users one. Both files are checked (EditorSettings::discardUnreadableFile) before
    JUCE parses them, because JUCE's reader can crash or hang on a damaged file. */
class EditorSettingsFiles
{
public:
    /** Checks and opens the two files of EditorSettings::files(). */
    EditorSettingsFiles();

    /** Saves a pending change at once. */
    ~EditorSettingsFiles();

    /** The settings the editor reads and writes: the all-users file, or the per-user file
        when the all-users file cannot be written (the rule of
        ApplicationProperties::getCommonSettings (true)). */
    juce::PropertiesFile& getCommonSettings();

    /** The stored scale (EditorSettings::storedScale), or fallback. */
    double readScale (double fallback);

    /** Stores the scale; the file is saved after the options' delay, or on destruction. */
    void storeScale (double scale);

private:
    // The per-user file refers to the all-users one as its fallback, so it is destroyed first.
    std::unique_ptr<juce::PropertiesFile> allUsers, perUser;
    int allUsersReadOnly = 0; // 0: not yet known, 1: read-only, -1: writable

    JUCE_DECLARE_NON_COPYABLE (EditorSettingsFiles)
};
