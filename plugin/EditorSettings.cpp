#include "EditorSettings.h"

#include <cstring>
#include <limits>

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

void EditorSettings::discardUnreadableFile()
{
    const auto file = options().getDefaultFile();
    juce::MemoryBlock content;

    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return;

    const auto* bytes = static_cast<const char*> (content.getData());
    const auto size = content.getSize();
    const bool plainText = size <= static_cast<size_t> (std::numeric_limits<int>::max())
                           && std::memchr (bytes, 0, size) == nullptr
                           && juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size));

    if (! plainText)
        file.deleteFile();
}
