#pragma once

#include <juce_core/juce_core.h>

/** What installing the factory presets did, file by file. */
struct FactoryPresetInstallResult
{
    juce::Array<juce::File> written; // missing before, now on disk
    juce::Array<juce::File> kept;    // an entry of that name was there already: left alone
    juce::Array<juce::File> failed;  // missing, and could not be written

    bool ok() const { return failed.isEmpty(); }
};

/** The folder below the preset folder that holds the factory presets. */
inline constexpr const char* factoryFolderName = "Factory";

/** Writes every factory preset that is missing under presetDirectory/Factory, creating its
    folders, each file through a temporary file that replaces nothing. An existing entry of a
    preset's name (the user's edit of it, or anything else) is never touched, so a preset the
    user changed keeps the change; one the user deleted comes back only when this is called
    again, which the plug-in does once, when it first creates its default preset. */
FactoryPresetInstallResult installFactoryPresets (const juce::File& presetDirectory);
