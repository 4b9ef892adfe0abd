/*
 * Drives the preset selector together with the preset manager, a processor and a scripted file
 * dialog, all on a temporary folder. Tests write presets by turning a knob and saving, build a box
 * from the folder and then pick items as a user would. They check the item order, the displayed
 * text and the state's name and modified flag. Saving also renames the state, so the preset
 * written last is the one a new box shows. Boxes read the folder when they are built or refreshed,
 * so files must be in place before that unless a test wants a stale item.
 */
#include "PresetTestSupport.h"

#include <presets/PresetBox.h>

using namespace preset_testing;

namespace
{
// Returns 0 when no item has the text; JUCE reserves that id for "nothing selected", so it cannot
// belong to an item.
int itemIdWithText (const juce::ComboBox& box, const juce::String& text)
{
    for (int index = 0; index < box.getNumItems(); ++index)
        if (box.getItemText (index) == text)
            return box.getItemId (index);

    return 0;
}

juce::StringArray itemTexts (const juce::ComboBox& box)
{
    // The box counts items inside sub-menus as well, so this is the flattened list, unlike
    // topLevel below.
    juce::StringArray texts;

    for (int index = 0; index < box.getNumItems(); ++index)
        texts.add (box.getItemText (index));

    return texts;
}

juce::StringArray fileNames (const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;

    // Paths relative to the root keep presets of the same name in different folders apart.
    for (const auto& file : files)
        names.add (file.getRelativePathFrom (root));

    return names;
}

/** The top level of a menu: sub-menus as "name/", items as "text#id". */
juce::StringArray topLevel (const juce::PopupMenu& menu)
{
    juce::StringArray entries;

    for (juce::PopupMenu::MenuItemIterator iterator (menu, false); iterator.next();)
    {
        const auto& item = iterator.getItem();
        entries.add (item.subMenu != nullptr ? item.text + "/" : item.text + "#" + juce::String (item.itemID));
    }

    return entries;
}

const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& name)
{
    // The pointer returned belongs to the given menu and must not be used after that menu is
    // rebuilt.
    for (juce::PopupMenu::MenuItemIterator iterator (menu, false); iterator.next();)
        if (iterator.getItem().subMenu != nullptr && iterator.getItem().text == name)
            return iterator.getItem().subMenu.get();

    return nullptr;
}
} // namespace

class PresetBoxTest : public ::testing::Test
{
protected:
    TemporaryFolder documents;
    VeltoAudioProcessor processor;
    // Members are initialised in declaration order: the manager needs the processor and the
    // folder, and the dialog below is installed into the manager. Reordering them would use
    // objects that do not exist yet.
    ProcessorPresetManager manager { processor, *processor.valueTreeState, documents.get() };
    ScriptedFileDialog& dialog = installScriptedDialog();

    // Removes the installed library, so that tests can list the exact files they expect.
    void SetUp() override { ASSERT_TRUE (removeFactoryLibrary (manager.presetDirectory)); }

    juce::File folder() const { return manager.presetDirectory; }

    /** Writes a preset holding the given mix; the state then carries its name. */
    void writePreset (const juce::String& relativePath, float mix)
    {
        const auto file = folder().getChildFile (relativePath);
        // Needed for paths such as "Z/c.osp", whose folder does not exist yet.
        file.getParentDirectory().createDirectory();
        turnKnob (processor, "mix", mix);
        manager.savePresetInternal (nullptr, file);
    }

    /** The two presets most tests use: A with mix 30 and B with mix 60. */
    void writePresetsAAndB()
    {
        writePreset ("A.osp", 30.0f);
        writePreset ("B.osp", 60.0f);
    }

    void pick (PresetBox& box, const juce::String& text)
    {
        const auto id = itemIdWithText (box, text);
        // A failed assertion leaves only this helper and not the calling test; it also prevents
        // selecting id 0, which would clear the box.
        ASSERT_NE (id, 0) << text.toStdString();
        // The synchronous notification runs the box's handler before this call returns, so the
        // caller can check the result at once.
        box.setSelectedId (id, juce::sendNotificationSync);
    }

private:
    ScriptedFileDialog& installScriptedDialog()
    {
        auto scripted = std::make_unique<ScriptedFileDialog>();
        // Taken before the move, which hands over the pointer but leaves the object where it is.
        // The reference stays good for as long as the manager keeps this dialog.
        auto& reference = *scripted;
        manager.setFileDialog (std::move (scripted));
        return reference;
    }
};

TEST_F (PresetBoxTest, MenuListsSubFoldersFirstThenPresetsSortedWithoutRegardToCase)
{
    // The mixed case matters: by plain character codes "B" would come before "a".
    writePreset ("B.osp", 10.0f);
    writePreset ("a.osp", 20.0f);
    writePreset ("Z/c.osp", 30.0f);
    ASSERT_TRUE (folder().getChildFile ("Default.osp").deleteFile());

    PresetBox box (manager);

    // Item ids are the position in presetFiles plus one, so the nested "c" has id 1 and the top
    // level continues with 2 and 3.
    EXPECT_EQ (fileNames (manager.presetFiles, folder()), (juce::StringArray { "Z/c.osp", "a.osp", "B.osp" }));
    EXPECT_EQ (itemTexts (box), (juce::StringArray { "c", "a", "B" }));
    EXPECT_EQ (topLevel (*box.getRootMenu()), (juce::StringArray { "Z/", "a#2", "B#3" }));

    const auto* subMenu = subMenuNamed (*box.getRootMenu(), "Z");
    ASSERT_NE (subMenu, nullptr);
    EXPECT_EQ (topLevel (*subMenu), juce::StringArray { "c#1" });

    // The last save named the state "c": its item is selected.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "c");
}

TEST_F (PresetBoxTest, OnlyEntriesWithThePresetExtensionArePresets)
{
    writePreset ("a.osp", 20.0f);
    ASSERT_TRUE (folder().getChildFile ("notes.txt").replaceWithText ("not a preset"));
    ASSERT_TRUE (folder().getChildFile ("README").replaceWithText ("not a preset"));
    ASSERT_TRUE (folder().getChildFile (".hidden.osp").replaceWithText ("listed all the same"));
    // A folder whose name carries the extension is listed as a preset itself, and the file inside
    // it is not listed. An ordinary folder becomes a sub-menu even when empty.
    ASSERT_TRUE (folder().getChildFile ("Folder.osp").createDirectory());
    ASSERT_TRUE (folder().getChildFile ("Folder.osp/inner.osp").replaceWithText ("inside a preset-named folder"));
    ASSERT_TRUE (folder().getChildFile ("Empty").createDirectory());

    PresetBox box (manager);

    EXPECT_EQ (fileNames (manager.presetFiles, folder()), (juce::StringArray { ".hidden.osp", "a.osp", "Default.osp", "Folder.osp" }));
    EXPECT_EQ (topLevel (*box.getRootMenu()), (juce::StringArray { "Empty/", ".hidden#1", "a#2", "Default#3", "Folder#4" }));

    // Picking the folder loads nothing.
    const auto stateBefore = stateTree (processor);
    pick (box, "Folder");
    EXPECT_EQ (stateTree (processor), stateBefore);
}

TEST_F (PresetBoxTest, EmptyOrMissingFolderGivesAnEmptyMenuShowingTheName)
{
    ASSERT_TRUE (folder().getChildFile ("Default.osp").deleteFile());

    for (const auto* situation : { "empty", "missing" })
    {
        SCOPED_TRACE (situation);

        // The second pass removes the folder that the first pass only found empty, so the two
        // situations must run in this order.
        if (juce::String (situation) == "missing")
        {
            ASSERT_TRUE (folder().deleteRecursively());
        }

        PresetBox box (manager);
        EXPECT_EQ (box.getNumItems(), 0);
        EXPECT_TRUE (manager.presetFiles.isEmpty());
        // The name comes from the state and not from an item, so it is shown although nothing
        // matches it and no item is selected.
        EXPECT_EQ (box.getText(), "Default");
        EXPECT_EQ (box.getSelectedItemIndex(), -1);
        EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "No Presets In Directory");
        EXPECT_EQ (box.getTextWhenNothingSelected(), "No Preset Selected");
    }
}

TEST_F (PresetBoxTest, KnobChangeMarksTheStateAndRepickingThePresetCleansIt)
{
    writePresetsAAndB();
    PresetBox box (manager);
    pumpMessages();

    pick (box, "A");
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 30.0f);
    EXPECT_EQ (presetName (processor), "A");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false)) << "loading must not mark the state";
    EXPECT_EQ (box.getText(), "A");

    turnKnob (processor, "mix", 45.0f);
    EXPECT_EQ (modifiedFlag (processor), juce::var (true));
    EXPECT_EQ (box.getText(), "A*");
    // "A*" is not the text of any item, so the selection is cleared. That also lets A be picked
    // again below: choosing an item that is already selected and shown sends no notification.
    EXPECT_EQ (box.getSelectedItemIndex(), -1);

    // A second change must not add a second star.
    turnKnob (processor, "postgain", 3.0f);
    EXPECT_EQ (box.getText(), "A*");

    pick (box, "A");
    pumpMessages();
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 30.0f);
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));
    EXPECT_EQ (box.getText(), "A");
    EXPECT_EQ (box.getSelectedId(), itemIdWithText (box, "A"));
}

TEST_F (PresetBoxTest, SavingIntoTheFolderSelectsTheSavedPresetWithoutReloadingIt)
{
    writePresetsAAndB();
    PresetBox box (manager);
    pick (box, "A");
    turnKnob (processor, "mix", 45.0f);
    ASSERT_EQ (box.getText(), "A*");

    // What the save button does, with the menu rebuilt again once the dialog is answered.
    manager.savePresetInternal (&box, {}, [&box] { box.refreshMenu(); });
    // Rebuilds the menu while the dialog is still open; the pending save must survive this and
    // complete when the answer arrives.
    box.refreshMenu();
    dialog.answer (folder().getChildFile ("C.osp"));

    EXPECT_EQ (presetName (processor), "C");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));
    EXPECT_EQ (box.getText(), "C");
    EXPECT_EQ (box.getSelectedId(), itemIdWithText (box, "C"));

    // The handle is kept to compare identity: loading the new preset once the messages are
    // delivered would put another tree in its place.
    const auto stateBeforeAnnouncement = stateTree (processor);
    pumpMessages();

    EXPECT_EQ (stateTree (processor), stateBeforeAnnouncement) << "rebuilding the menu loads nothing";
    // Still the value turned before the save, and not the 30 stored in A.
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 45.0f);
    EXPECT_EQ (presetName (processor), "C");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));
    EXPECT_EQ (box.getText(), "C");
}

TEST_F (PresetBoxTest, AStaleItemAsksForAPresetInThePresetFolder)
{
    writePresetsAAndB();
    PresetBox box (manager);
    // Deleted after the box was built, so the box still offers an item whose file is gone.
    ASSERT_TRUE (folder().getChildFile ("B.osp").deleteFile());
    const auto stateBefore = stateTree (processor);

    // B was saved last and is therefore selected already. Without clearing the selection, picking
    // it would send no notification and no dialog would open.
    box.setSelectedId (0, juce::dontSendNotification);
    pick (box, "B");
    ASSERT_TRUE (dialog.isOpen());
    // Refers to the most recent dialog, so it is read before the second pick opens another.
    const auto& request = dialog.shown.back().request;
    EXPECT_EQ (request.purpose, PresetFileDialogRequest::Purpose::openFile);
    EXPECT_EQ (request.title, "Choose preset...");
    EXPECT_EQ (request.initialLocation, folder());
    EXPECT_EQ (request.filePatterns, "*.osp");

    // An empty file stands for a cancelled dialog.
    dialog.answer ({});
    EXPECT_EQ (stateTree (processor), stateBefore) << "a cancelled dialog loads nothing";

    // The cancelled attempt left B selected, so the selection has to be cleared again for the
    // second pick to count.
    box.setSelectedId (0, juce::dontSendNotification);
    pick (box, "B");
    dialog.answer (folder().getChildFile ("A.osp"));

    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 30.0f);
    EXPECT_EQ (presetName (processor), "A");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false)) << "a load through the dialog does not mark the state";

    // The box is bound to the loaded state: a knob change marks it.
    turnKnob (processor, "mix", 45.0f);
    EXPECT_EQ (modifiedFlag (processor), juce::var (true));
}

TEST_F (PresetBoxTest, StateRestoredByTheHostWhileTheBoxIsOpenIsMarkedByLaterChanges)
{
    writePresetsAAndB();
    PresetBox box (manager);
    pick (box, "A");
    const auto hostBlob = stateBlob (processor);

    // The content is the same, but the restore may bring in a new tree. A box still listening to
    // the old one would miss the knob change that follows.
    processor.setStateInformation (hostBlob.getData(), static_cast<int> (hostBlob.getSize()));
    turnKnob (processor, "mix", 45.0f);

    EXPECT_EQ (modifiedFlag (processor), juce::var (true));
    EXPECT_TRUE (box.getText().endsWith ("*"));
}

TEST_F (PresetBoxTest, AFolderLinkBackUpTheTreeIsNotFollowed)
{
    writePreset ("A.osp", 30.0f);
    // The link lies inside the folder it points to, so following it would find "Loop/A.osp",
    // "Loop/Loop/A.osp" and so on without end.
    ASSERT_TRUE (folder().createSymbolicLink (folder().getChildFile ("Loop"), false));

    PresetBox box (manager);

    EXPECT_EQ (fileNames (manager.presetFiles, folder()), (juce::StringArray { "A.osp", "Default.osp" }));
    // The link still appears as a sub-menu, but it adds no presets, so the ids of the real files
    // start at 1.
    EXPECT_EQ (topLevel (*box.getRootMenu()), (juce::StringArray { "Loop/", "A#1", "Default#2" }));
}
