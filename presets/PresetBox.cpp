#include "PresetBox.h"

#include "PresetFolderListing.h"

#include <juce_audio_processors/juce_audio_processors.h>

PresetBox::PresetBox (ProcessorPresetManager& managerToUse)
    : juce::ComboBox (juce::String()),
      manager (managerToUse),
      presetDirectory (managerToUse.presetDirectory),
      presetExtension (managerToUse.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");
    onChange = [this] { handleSelectionChange(); };

    updateValueRefs();
    manager.treeState->state.addListener (this);
    refreshMenu();
}

PresetBox::~PresetBox()
{
    manager.treeState->state.removeListener (this);
}

void PresetBox::updateValueRefs()
{
    auto& state = manager.treeState->state;
    presetNameValue.referTo (state.getPropertyAsValue (manager.currentPresetId, nullptr, true));
    presetModifiedValue.referTo (state.getPropertyAsValue (manager.presetModifiedId, nullptr, true));
}

void PresetBox::refreshMenu()
{
    manager.presetFiles.clear();

    // Not announced: reloading the selected preset here would replace changes that the
    // modified flag never saw (made while no editor was open), after a cancelled save too.
    clear (juce::dontSendNotification);

    populateMenu (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    showCurrentPreset (juce::dontSendNotification);
}

void PresetBox::showCurrentPreset (juce::NotificationType notification)
{
    const auto name = presetNameValue.toString();

    if (static_cast<bool> (presetModifiedValue.getValue()))
        return showUnselectedText (name + "*");

    // By file, never by text: the first item of that name may be another preset.
    const auto index = manager.presetFiles.indexOf (manager.getCurrentPresetFile());

    if (index >= 0 && getItemText (index) == name)
        setSelectedItemIndex (index, notification);
    else
        showUnselectedText (name);
}

void PresetBox::showUnselectedText (const juce::String& text)
{
    setSelectedId (0, juce::dontSendNotification);

    // ComboBox::setText would select the first item with that text; its label shows the text.
    for (auto* child : getChildren())
        if (auto* textLabel = dynamic_cast<juce::Label*> (child))
            textLabel->setText (text, juce::dontSendNotification);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    populateFolder (menu, folder, 0);
}

void PresetBox::populateFolder (juce::PopupMenu& menu, const juce::File& folder, int depth)
{
    const auto listing = listPresetFolder (folder, presetExtension);

    // Sub-menus first, so item IDs follow the menu depth first.
    for (const auto& subFolder : listing.subFolders)
    {
        juce::PopupMenu subMenu;

        if (opensPresetSubFolder (subFolder, depth))
            populateFolder (subMenu, subFolder, depth + 1);

        menu.addSubMenu (subFolder.getFileNameWithoutExtension(), subMenu, true);
    }

    for (const auto& preset : listing.presets)
    {
        menu.addItem (nextItemId++, preset.getFileNameWithoutExtension(), true, false);
        manager.presetFiles.add (preset);
    }
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (loadingPreset)
        return;

    if (property != manager.currentPresetId && property != manager.presetModifiedId)
    {
        // Setting the flag comes straight back here as a change of the flag.
        if (! static_cast<bool> (presetModifiedValue.getValue()))
            presetModifiedValue = true;

        return;
    }

    if (property == manager.presetModifiedId)
    {
        showCurrentPreset (static_cast<bool> (tree.getProperty (property)) ? juce::dontSendNotification
                                                                         : juce::sendNotificationAsync);
        return;
    }

    presetModifiedValue = false;
    refreshMenu();
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    updateValueRefs();
}

void PresetBox::handleSelectionChange()
{
    const juce::ScopedValueSetter<bool> loading (loadingPreset, true);

    const auto index = getSelectedItemIndex();

    if (index < 0)
        return;

    const auto file = juce::isPositiveAndBelow (index, manager.presetFiles.size()) ? manager.presetFiles.getReference (index)
                                                                                   : juce::File();

    if (file.getFullPathName().isEmpty() || ! file.exists())
    {
        askForPresetToLoad();
        return;
    }

    loadPresetFile (file);
}

void PresetBox::askForPresetToLoad()
{
    PresetFileDialogRequest request;
    request.purpose = PresetFileDialogRequest::Purpose::openFile;
    request.title = "Choose preset...";
    request.initialLocation = manager.presetDirectory;
    request.filePatterns = "*" + manager.presetExtension;

    // The dialog belongs to the manager, which outlives the box; the box may be gone when the
    // user answers, and the picked preset is loaded all the same.
    auto& presetManager = manager;

    presetManager.getFileDialog().show (request, [safeThis = juce::Component::SafePointer<PresetBox> (this), &presetManager] (const juce::File& chosen)
    {
        // Cancelled: the missing file stays the one to load, and it cannot be opened.
        if (chosen.getFullPathName().isEmpty())
            return;

        if (safeThis != nullptr)
            safeThis->loadPresetFile (chosen);
        else
            presetManager.loadPreset (chosen);
    });
}

void PresetBox::loadPresetFile (const juce::File& file)
{
    // The state tree may change in every way during a load without counting as a change.
    const juce::ScopedValueSetter<bool> loading (loadingPreset, true);

    if (manager.loadPreset (file))
        updateValueRefs();
}
