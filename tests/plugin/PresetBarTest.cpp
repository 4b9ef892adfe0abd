// The preset bar as the user works it: the editor's own buttons and selector, over a
// private preset folder, with a scripted file dialog.

#include <plugin/EditorSettings.h>
#include <plugin/PluginEditor.h>
#include <presets/PresetTestSupport.h>
#include <presets/StateTreeReader.h>

#include <gtest/gtest.h>

using namespace preset_testing;

namespace
{
// Each test gets its own temporary folders, processor and scripted dialog, but no editor: tests
// open it themselves, so they can first write preset files or change parameters while it is
// closed.
class PresetBarTest : public ::testing::Test
{
protected:
    // Declaration order matters: processor is built from documents, and the dialog's initialiser
    // reaches into processor. Destruction runs in reverse, so the editor goes before the processor
    // it refers to.
    TemporaryFolder documents, settingsFolder;
    VeltoAudioProcessor processor { documents.get() };
    // Not owned here: the preset manager holds the dialog, and this reference is only for giving
    // it answers.
    ScriptedFileDialog& dialog = installScriptedDialog();
    std::unique_ptr<VeltoAudioProcessorEditor> editor;

    void SetUp() override
    {
        // Points the editor's settings at temporary folders before any editor opens. The override
        // outlives the fixture object, so TearDown has to clear it.
        EditorSettings::setFolderOverride (settingsFolder.get().getChildFile ("all-users").getFullPathName(),
                                           settingsFolder.get().getChildFile ("user").getFullPathName());
        // With the factory library gone, the menu holds Default.osp plus whatever a test writes,
        // which the expected item counts and orders rely on.
        ASSERT_TRUE (removeFactoryLibrary (folder()));
    }

    void TearDown() override
    {
        // The editor closes while the settings override is still in force; only then are the
        // normal folders put back.
        editor.reset();
        EditorSettings::setFolderOverride ({}, {});
    }

    ProcessorPresetManager& manager() { return *processor.presetManager; }
    juce::File folder() { return manager().presetDirectory; }
    // Needs an open editor, as the pointer is dereferenced unchecked.
    PresetBox& box() { return editor->presetSelector(); }

    void openEditor()
    {
        editor = std::make_unique<VeltoAudioProcessorEditor> (processor);
        pumpMessages();
    }

    void reopenEditor()
    {
        // Closes the old editor first. Assigning the new one directly would construct it while the
        // old one still existed, leaving two editors on one processor for a moment.
        editor.reset();
        openEditor();
    }

    /** A click on one of the editor's buttons, and everything it sets off. */
    static void click (juce::Button& button)
    {
        // triggerClick() only posts the click; without pumping messages the button's action would
        // not have run when this returns.
        button.triggerClick();
        pumpMessages();
    }

    /** Writes a preset file holding the current state with its own name and another mix,
        leaving the running state alone. */
    juce::File writePresetFile (const juce::String& relativePath, double mix)
    {
        const auto file = folder().getChildFile (relativePath);
        // copyState() returns a separate tree, so the edits below never reach the processor's
        // parameters.
        auto tree = processor.valueTreeState->copyState();
        // The stored name drops the folder, so "Factory/Init.osp" and "Init.osp" both call
        // themselves "Init".
        tree.setProperty ("Current_Selected_Preset", file.getFileNameWithoutExtension(), nullptr);
        tree.setProperty ("Preset_Has_Been_Modified", false, nullptr);
        tree.getChildWithProperty ("id", "mix").setProperty ("value", mix, nullptr);

        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        file.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT, because an ASSERT cannot leave a function that returns a
        // value.
        EXPECT_TRUE (file.replaceWithData (stream.getData(), stream.getDataSize()));
        return file;
    }

    /** The mix a preset file holds. */
    static double mixIn (const juce::File& file)
    {
        const auto bytes = fileBytes (file);
        return readStateTree (bytes.getData(), bytes.getSize()).getChildWithProperty ("id", "mix").getProperty ("value");
    }

    /** The file of the selected item, or an empty file. */
    juce::File selectedFile()
    {
        // Relies on the menu and presetFiles having the same order, item i being file i.
        return manager().presetFiles[box().getSelectedItemIndex()];
    }

    void pickFile (const juce::File& file)
    {
        const auto index = manager().presetFiles.indexOf (file);
        // A failure here ends only this helper; the calling test continues with its old selection.
        ASSERT_GE (index, 0) << file.getFullPathName();
        box().setSelectedItemIndex (index, juce::sendNotificationSync);
        pumpMessages();
    }

private:
    ScriptedFileDialog& installScriptedDialog()
    {
        auto scripted = std::make_unique<ScriptedFileDialog>();
        // The reference is taken before the move. Moving the unique_ptr hands over ownership but
        // leaves the object where it is, so the reference stays valid.
        auto& reference = *scripted;
        processor.presetManager->setFileDialog (std::move (scripted));
        return reference;
    }
};
} // namespace

TEST_F (PresetBarTest, SavingUnderANameThatAnotherFolderUsesKeepsTheSavedSound)
{
    // Two presets called Init with different mixes: if saving selected the Factory one by name and
    // loaded it, the mix would drop from 100 to 70.
    writePresetFile ("Factory/Init.osp", 70.0);
    turnKnob (processor, "mix", 100.0f);
    openEditor();

    click (editor->saveButtonControl());
    const auto init = folder().getChildFile ("Init.osp");
    dialog.answer (init);
    pumpMessages();

    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 100.0f) << "the other Init must not be loaded";
    EXPECT_EQ (selectedFile(), init) << "the saved file's item is selected, and the menu was rebuilt to hold it";
    EXPECT_EQ (box().getText(), juce::String ("Init"));

    // Saving again writes what runs.
    click (editor->saveButtonControl());
    dialog.answer (init);
    pumpMessages();
    // The second save shows what was really running: 100 goes to the chosen file, and the Factory
    // file keeps its 70.
    EXPECT_DOUBLE_EQ (mixIn (init), 100.0);
    EXPECT_DOUBLE_EQ (mixIn (folder().getChildFile ("Factory/Init.osp")), 70.0);
}

TEST_F (PresetBarTest, ACancelledSaveChangesNoParameter)
{
    // The Factory copy is a decoy: a cancelled save that reselected by name could load it, and the
    // mix would read 70.
    writePresetFile ("Factory/Init.osp", 70.0);
    const auto init = writePresetFile ("Init.osp", 100.0);
    openEditor();
    pickFile (init);
    ASSERT_FLOAT_EQ (parameterValue (processor, "mix"), 100.0f);

    click (editor->saveButtonControl());
    // An empty file is how the dialog reports a cancel.
    dialog.answer ({});
    pumpMessages();

    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 100.0f);
    EXPECT_EQ (selectedFile(), init);

    // A change the modified flag never saw (the editor was closed) survives a cancelled save.
    editor.reset();
    // No editor is open, so the name stays "Init" without a star although 50 is running. Reloading
    // Init on cancel would bring back 100 and lose the change.
    turnKnob (processor, "mix", 50.0f);
    openEditor();
    ASSERT_EQ (box().getText(), juce::String ("Init"));

    click (editor->saveButtonControl());
    dialog.answer ({});
    pumpMessages();
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 50.0f);
}

TEST_F (PresetBarTest, AModifiedPresetShowsItsNameWithAStarAlsoInAReopenedEditor)
{
    const auto outside = documents.get().getChildFile ("Elsewhere/Outside.osp");
    ASSERT_TRUE (outside.getParentDirectory().createDirectory());
    writePresetFile ("A.osp", 30.0);

    // One preset in the menu, one saved outside the preset folder.
    const std::pair<const char*, std::function<void()>> presets[] = {
        { "A", [&] { pickFile (folder().getChildFile ("A.osp")); } },
        { "Outside", [&]
          {
              // Makes current a preset that has no menu item, so its name can only be shown as
              // text.
              click (editor->saveButtonControl());
              dialog.answer (outside);
              pumpMessages();
          } },
    };

    for (const auto& [name, makeCurrent] : presets)
    {
        SCOPED_TRACE (name);
        openEditor();
        makeCurrent();
        ASSERT_EQ (box().getText(), juce::String (name));

        // Adding to the running mix guarantees a real change in both rounds: A goes from 30 to 35,
        // then Outside, saved at 35, goes to 40.
        turnKnob (processor, "mix", parameterValue (processor, "mix") + 5.0f);
        EXPECT_EQ (box().getText(), juce::String (name) + "*");
        // The starred name is free text, not an item, so nothing counts as selected.
        EXPECT_EQ (box().getSelectedItemIndex(), -1);

        // The new editor has no memory of the old one; name and star must come from the
        // processor's state.
        reopenEditor();
        EXPECT_EQ (box().getText(), juce::String (name) + "*");
        EXPECT_EQ (modifiedFlag (processor), juce::var (true));
        editor.reset();
    }
}

TEST_F (PresetBarTest, LoadingAPresetWithValuesOffTheParameterStepsLeavesItClean)
{
    // The parameter keeps 33.3, not the file's 33.33; that rewrite is part of the load.
    writePresetFile ("Off.osp", 33.33);
    openEditor();

    pickFile (folder().getChildFile ("Off.osp"));

    // The tolerance is far below the 0.03 between 33.3 and 33.33, so the unrounded value would
    // fail.
    EXPECT_NEAR (parameterValue (processor, "mix"), 33.3f, 1.0e-4f);
    EXPECT_EQ (box().getText(), juce::String ("Off"));
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));
}

TEST_F (PresetBarTest, PreviousAndNextButtonsMoveThroughTheMenuLoadingEachPreset)
{
    // Mixes of 10 and 20, against the default's 100, reveal which preset was really loaded, not
    // just which name is shown.
    writePresetFile ("a.osp", 10.0);
    writePresetFile ("b.osp", 20.0);
    openEditor();
    pickFile (folder().getChildFile ("b.osp"));

    // The menu is a, b, Default (sorted without regard to case).
    const std::tuple<juce::Button*, const char*, float> steps[] = {
        { &editor->nextButtonControl(), "Default", 100.0f },
        { &editor->nextButtonControl(), "a", 10.0f }, // wraps from the last item to the first
        { &editor->previousButtonControl(), "Default", 100.0f }, // and back
        { &editor->previousButtonControl(), "b", 20.0f },
    };

    // The steps build on each other, starting from b: Default, a, Default, b. Reordering them
    // changes the expected names.
    for (const auto& [button, name, mix] : steps)
    {
        SCOPED_TRACE (button->getName() + " to " + name);
        click (*button);
        EXPECT_EQ (box().getText(), juce::String (name));
        EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), mix);
        EXPECT_EQ (modifiedFlag (processor), juce::var (false));
    }

    // With the star shown nothing is selected: next goes to the first item, previous to the last.
    const std::tuple<juce::Button*, const char*> fromNothing[] = { { &editor->nextButtonControl(), "a" },
                                                                   { &editor->previousButtonControl(), "Default" } };

    for (const auto& [button, name] : fromNothing)
    {
        // Loading a preset puts postgain back to 0, so setting 3 is a change again in the second
        // round and brings back the star.
        turnKnob (processor, "postgain", 3.0f);
        ASSERT_EQ (box().getSelectedItemIndex(), -1);
        click (*button);
        EXPECT_EQ (box().getText(), juce::String (name)) << button->getName();
        EXPECT_EQ (modifiedFlag (processor), juce::var (false));
    }
}

TEST_F (PresetBarTest, DeleteButtonRemovesOnlyTheSelectedPresetFile)
{
    const auto a = writePresetFile ("a.osp", 10.0);
    writePresetFile ("b.osp", 20.0);
    const auto folderPreset = folder().getChildFile ("Folder.osp");
    ASSERT_TRUE (folderPreset.createDirectory());
    openEditor();

    // A folder named like a preset is listed, but Delete leaves it alone.
    pickFile (folderPreset);
    const auto nameBefore = presetName (processor);
    click (editor->deleteButtonControl());
    EXPECT_TRUE (folderPreset.isDirectory());
    EXPECT_EQ (presetName (processor), nameBefore);

    pickFile (a);
    click (editor->deleteButtonControl());

    EXPECT_FALSE (a.exists());
    // This listing puts capitals before small letters, unlike the menu, which sorts a and b before
    // Default.
    EXPECT_EQ (entriesIn (folder()), (juce::StringArray { "Default.osp", "Folder.osp", "b.osp" }));
    EXPECT_EQ (box().getNumItems(), 3);
    // Id 0 is the combo box's value for no selection; the neighbouring preset must not be picked
    // or loaded in its place.
    EXPECT_EQ (box().getSelectedId(), 0);
    EXPECT_EQ (box().getText(), "");
    EXPECT_EQ (presetName (processor), "");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 10.0f) << "deleting keeps the running sound";

    // Nothing selected: nothing happens.
    click (editor->deleteButtonControl());
    EXPECT_EQ (entriesIn (folder()), (juce::StringArray { "Default.osp", "Folder.osp", "b.osp" }));
}

TEST_F (PresetBarTest, AnEmptyMenuLoadsAndDeletesNothing)
{
    // Default.osp is the last file left, and removing it before the editor opens makes the menu
    // empty.
    ASSERT_TRUE (folder().getChildFile ("Default.osp").deleteFile());
    turnKnob (processor, "mix", 45.0f);
    openEditor();
    ASSERT_EQ (box().getNumItems(), 0);
    // Taken after the editor has opened, so anything that opening itself writes into the state is
    // not blamed on the buttons.
    const auto stateBefore = stateBlob (processor);

    for (auto* button : { &editor->nextButtonControl(), &editor->previousButtonControl(), &editor->deleteButtonControl() })
    {
        click (*button);
        EXPECT_EQ (stateBlob (processor), stateBefore) << button->getName();
    }

    EXPECT_TRUE (entriesIn (folder()).isEmpty());
}
