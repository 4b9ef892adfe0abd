#pragma once

#include "PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset selector: a combo box whose menu lists the preset files under the preset
    folder, each sub-folder as a sub-menu. It shows the current preset's name with a "*" once
    the state has changed, loads the preset the user picks, and is what sets the state's
    modified flag.

    Item index i (counted depth first through the sub-menus), item ID i + 1 and
    manager.presetFiles[i] always name the same preset. */
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    /** Rebuilds the items from the preset folder and shows the current preset. The rebuild
        announces no selection, so it never loads a preset. */
    void refreshMenu();

    /** Adds one folder's sub-folders (as sub-menus) and then its presets, sorted by path. */
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);

    /** Binds the two values to the preset properties of the current state tree. */
    void updateValueRefs();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The state tree was replaced (a host restoring its state): keep the values bound to
        the tree that is now the state. */
    void valueTreeRedirected (juce::ValueTree& tree) override;

    ProcessorPresetManager& manager;
    bool loadingPreset = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetExtension;
    juce::Value presetModifiedValue;
    juce::Value presetNameValue;

private:
    /** Selects the current preset's item, found by its file (several presets may share a
        name), when the state is clean and the item carries the current name; otherwise shows
        the name, with a "*" when the state is modified, and selects nothing. */
    void showCurrentPreset (juce::NotificationType notification);

    /** Shows a text with nothing selected, even when an item has that text. */
    void showUnselectedText (const juce::String& text);

    void handleSelectionChange();
    void askForPresetToLoad();
    void loadPresetFile (const juce::File& file);
    void populateFolder (juce::PopupMenu& menu, const juce::File& folder, int depth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
