// The editor's settings files as they may be found on disk: any bytes at all, in the
// per-user file and in the all-users file. The editor opens both the way it does here
// (EditorSettingsFiles: each file checked, then read by JUCE) and asks for the scale;
// none of that may crash, hang, overrun or leak.

#include "FuzzSupport.h"

#include <plugin/EditorSettings.h>
#include <plugin/EditorSettingsFiles.h>

#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    const auto sandbox = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("korva-settings-fuzz-" + juce::String (static_cast<int> (getpid())));
    EditorSettings::setFolderOverride (sandbox.getChildFile ("all-users").getFullPathName(),
                                       sandbox.getChildFile ("user").getFullPathName());
    EditorSettings::files().allUsers.getParentDirectory().createDirectory();
    EditorSettings::files().perUser.getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto files = EditorSettings::files();

    for (const auto& [damaged, other] : { std::pair { files.perUser, files.allUsers }, std::pair { files.allUsers, files.perUser } })
    {
        fuzz::writeFile (damaged, data, size);
        other.deleteFile();

        EditorSettingsFiles settings;
        const auto ratio = settings.readScale (0.5);
        (void) ratio; // any double may come back; the editor limits the size it makes from it

        // The rest of what was read is whole text: copying it lets ASan check every byte.
        const auto& everything = settings.getCommonSettings().getAllProperties();
        for (int index = 0; index < everything.size(); ++index)
        {
            (void) everything.getAllKeys()[index].toStdString();
            (void) everything.getAllValues()[index].toStdString();
        }
    }

    return 0;
}
