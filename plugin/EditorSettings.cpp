#include "EditorSettings.h"

namespace
{
juce::String& folderOverride()
{
    static juce::String folder;
    return folder;
}
} // namespace

juce::PropertiesFile::Options EditorSettings::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KORVA";
    options.filenameSuffix = "settings";
    options.folderName = folderOverride(); // empty: the system's default folder
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

void EditorSettings::setFolderOverride (const juce::String& absoluteFolder)
{
    folderOverride() = absoluteFolder;
}
