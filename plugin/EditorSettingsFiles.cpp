/*
 * Opens the two settings files and sends reads and writes of the scale to one of them, chosen on
 * first use and kept from then on.
 */
#include "EditorSettingsFiles.h"

#include "EditorSettings.h"

EditorSettingsFiles::EditorSettingsFiles()
{
    const auto files = EditorSettings::files();
    auto options = EditorSettings::options();

    // Every file JUCE parses is checked first, the per-user one as much as the shared one.
    EditorSettings::discardUnreadableFile (files.perUser);
    EditorSettings::discardUnreadableFile (files.allUsers);

    options.commonToAllUsers = true;
    allUsers = std::make_unique<juce::PropertiesFile> (files.allUsers, options);
    options.commonToAllUsers = false;
    perUser = std::make_unique<juce::PropertiesFile> (files.perUser, options);
    perUser->setFallbackPropertySet (allUsers.get());
}

EditorSettingsFiles::~EditorSettingsFiles() = default;

juce::PropertiesFile& EditorSettingsFiles::getCommonSettings()
{
    // A trial save settles the choice once: success gives -1 and failure 1, so later calls skip
    // the test.
    if (allUsersReadOnly == 0)
        allUsersReadOnly = allUsers->save() ? -1 : 1;

    return allUsersReadOnly > 0 ? *perUser : *allUsers;
}

double EditorSettingsFiles::readScale (double fallback)
{
    // If the per-user file was chosen and lacks the key, the lookup goes on to the all-users file.
    return EditorSettings::storedScale (getCommonSettings(), fallback);
}

void EditorSettingsFiles::storeScale (double scale)
{
    getCommonSettings().setValue (EditorSettings::sizeRatioKey, scale);
}
