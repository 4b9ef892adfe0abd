// The editor's settings file as it may be found on disk: any bytes at all. The editor
// first discards a file it cannot read safely, then reads it with its options and asks for
// the scale; none of that may crash, overrun or leak.

#include "FuzzSupport.h"

#include <plugin/EditorSettings.h>

#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    EditorSettings::setFolderOverride (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                           .getChildFile ("korva-settings-fuzz-" + juce::String (static_cast<int> (getpid())))
                                           .getFullPathName());
    EditorSettings::options().getDefaultFile().getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto options = EditorSettings::options();
    const auto file = options.getDefaultFile();
    fuzz::writeFile (file, data, size);

    // As the editor does it.
    EditorSettings::discardUnreadableFile();
    options.doNotSave = true; // reading is what is under test; the file is rewritten per input
    juce::PropertiesFile settings (file, options);

    const auto ratio = EditorSettings::storedScale (settings, 0.5);
    (void) ratio; // any double may come back; the editor limits the size it makes from it

    // The rest of what was read is whole text: copying it lets ASan check every byte.
    const auto& everything = settings.getAllProperties();
    for (int index = 0; index < everything.size(); ++index)
    {
        (void) everything.getAllKeys()[index].toStdString();
        (void) everything.getAllValues()[index].toStdString();
    }

    return 0;
}
