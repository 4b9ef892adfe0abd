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

// True when no value in the document holds an element. The editor stores every value as an
// attribute; JUCE turns an element found inside a value back into text when it reads the
// file, and its writer follows a null line-break pointer for some nestings (an element that
// follows text and itself holds an element), which crashes the host.
bool valuesHoldNoElements (const juce::String& text)
{
    const auto document = juce::parseXML (text);

    if (document == nullptr)
        return true; // read as an empty file

    for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
        for (const auto* child : value->getChildIterator())
            if (! child->isTextElement())
                return false;

    return true;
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

    if (! file.existsAsFile() || ! file.loadFileAsData (content) || content.isEmpty())
        return;

    const auto* bytes = static_cast<const char*> (content.getData());
    const auto size = content.getSize();
    const bool plainText = size <= static_cast<size_t> (std::numeric_limits<int>::max())
                           && std::memchr (bytes, 0, size) == nullptr
                           && juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size));

    // The editor writes an XML declaration first and no other processing instruction,
    // comment or CDATA section; JUCE's reader can loop for ever on damaged ones of those.
    const juce::String text = plainText ? juce::String::fromUTF8 (bytes, static_cast<int> (size)) : juce::String();
    const bool ownShape = plainText && text.indexOf (1, "<?") < 0 && ! text.contains ("<!")
                          && valuesHoldNoElements (text); // parsed only once the text is known to end

    if (! ownShape)
        file.deleteFile();
}
