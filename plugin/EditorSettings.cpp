#include "EditorSettings.h"

#include "NumberText.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
EditorSettings::Files& folderOverride()
{
    static EditorSettings::Files files;
    return files;
}

// True when every '&' starts a character reference of the kinds an XML writer produces: one
// of the five named ones, or a number naming a Unicode character. JUCE's reader runs past
// the end of the text on a numeric reference cut short, and makes an invalid character of
// a number out of range.
bool referencesAreWellFormed (std::string_view text)
{
    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto rest = text.substr (at + 1);
        const auto end = rest.find (';');

        if (end == std::string_view::npos)
            return false;

        const auto name = rest.substr (0, end);

        if (name == "amp" || name == "quot" || name == "apos" || name == "lt" || name == "gt")
            continue;

        if (name.size() < 2 || name[0] != '#')
            return false;

        const bool hexadecimal = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substr (hexadecimal ? 2 : 1);

        if (digits.empty() || digits.size() > 7)
            return false;

        std::uint32_t code = 0;

        for (const char digit : digits)
        {
            const int value = hexadecimal ? juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (digit))
                                          : (digit >= '0' && digit <= '9' ? digit - '0' : -1);
            if (value < 0)
                return false;

            code = code * (hexadecimal ? 16u : 10u) + static_cast<std::uint32_t> (value);
        }

        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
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

double EditorSettings::storedScale (const juce::PropertySet& settings, double fallback)
{
    for (const auto* set = &settings; set != nullptr; set = set->getFallbackPropertySet())
        if (set->containsKey (sizeRatioKey))
            return numberAtStartOf (set->getValue (sizeRatioKey)).value_or (fallback);

    return fallback;
}

juce::PropertiesFile::Options EditorSettings::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KORVA";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

EditorSettings::Files EditorSettings::files()
{
    if (const auto& overridden = folderOverride(); overridden.allUsers != juce::File() && overridden.perUser != juce::File())
        return overridden;

    auto allUsersOptions = options();
    auto perUserOptions = options();
    allUsersOptions.commonToAllUsers = true;
    perUserOptions.commonToAllUsers = false;
    return { allUsersOptions.getDefaultFile(), perUserOptions.getDefaultFile() };
}

void EditorSettings::setFolderOverride (const juce::String& allUsersFolder, const juce::String& perUserFolder)
{
    const auto fileIn = [] (const juce::String& folder)
    {
        const auto settings = options();
        return folder.isEmpty() ? juce::File() : juce::File (folder).getChildFile (settings.applicationName + "." + settings.filenameSuffix);
    };

    folderOverride() = { fileIn (allUsersFolder), fileIn (perUserFolder) };
}

EditorSettings::ScopedSandbox::ScopedSandbox (const juce::String& nameForTheFolder)
    : folder (juce::File::createTempFile (nameForTheFolder))
{
    folder.createDirectory();
    setFolderOverride (folder.getChildFile ("all-users").getFullPathName(), folder.getChildFile ("user").getFullPathName());
}

EditorSettings::ScopedSandbox::~ScopedSandbox()
{
    setFolderOverride ({}, {});
    folder.deleteRecursively();
}

void EditorSettings::discardUnreadableFile (const juce::File& file)
{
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
    // The references are checked first: parsing the text here reads them as JUCE does.
    const juce::String text = plainText ? juce::String::fromUTF8 (bytes, static_cast<int> (size)) : juce::String();
    const bool ownShape = plainText && text.indexOf (1, "<?") < 0 && ! text.contains ("<!")
                          && referencesAreWellFormed ({ bytes, size })
                          && valuesHoldNoElements (text); // parsed only once the text is known to be safe

    if (! ownShape)
        file.deleteFile();
}
