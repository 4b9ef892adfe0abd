/*
 * Each test drives a ProcessorPresetManager against a real processor and real files in a private
 * documents folder, with a scripted dialog standing in for the user. The preset name and the
 * modified flag are two properties of the processor's state tree, so they travel inside the preset
 * files along with the parameter values. A typical test arranges the folder or the state, builds
 * the manager, saves or loads, then compares file bytes with the processor's own state blob.
 * Building the manager already sets the name and flag and may write files, so what is arranged
 * before it and after it matters.
 */
#include "PresetTestSupport.h"
#include "ScopedFileSizeLimit.h"

#include <presets/PresetManager.h>
#include <presets/StateTreeReader.h>

using namespace preset_testing;

namespace
{
// These strings must match the ones that presetName() and modifiedFlag() read, since the tests
// write through one pair and check through the other.
const juce::Identifier currentPresetId ("Current_Selected_Preset");
const juce::Identifier presetModifiedId ("Preset_Has_Been_Modified");


// Keeps the property names in the order they were announced, so a test can check the sequence as
// well as the set. The tree holds a plain pointer to a listener, so it must be removed before it
// goes out of scope.
struct RecordingListener : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { heard.push_back (property); }
    std::vector<juce::Identifier> heard;
};
} // namespace

class PresetManagerTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order: the manager goes before the processor it was built
    // on, and the folder is deleted last, when nothing uses it any more.
    TemporaryFolder documents;
    VeltoAudioProcessor processor;
    std::unique_ptr<ProcessorPresetManager> manager;
    // Not owned: the manager owns the dialog. It is null until makeManager() has run, and it
    // dangles once that manager is gone.
    ScriptedFileDialog* dialog = nullptr;

    // Spells out the path the manager is expected to derive from the documents folder. It only
    // names the folder and does not create it.
    juce::File presetFolder() const { return documents.get().getChildFile ("Vantrell/Presets/KORVA"); }

    // Called by the tests rather than in SetUp(), because the constructor already acts on the
    // folder and the state, and some tests must prepare these first.
    void makeManager()
    {
        manager = std::make_unique<ProcessorPresetManager> (processor, *processor.valueTreeState, documents.get());
        auto scripted = std::make_unique<ScriptedFileDialog>();
        // The pointer is taken before the move, which leaves the unique_ptr null.
        dialog = scripted.get();
        manager->setFileDialog (std::move (scripted));
    }

    // Writes straight to the tree, past the manager, to plant values that a later save or load
    // must overwrite or leave alone.
    void markState (const juce::String& name, bool modified)
    {
        stateTree (processor).setProperty (currentPresetId, name, nullptr);
        stateTree (processor).setProperty (presetModifiedId, modified, nullptr);
    }
};

TEST_F (PresetManagerTest, FirstRunCreatesTheFolderAndWritesTheDefaultPreset)
{
    ASSERT_FALSE (documents.get().getChildFile ("Vantrell").exists());
    // Planted before construction, so that "Default" and false below can only come from the
    // manager's constructor.
    markState ("Something", true);
    makeManager();

    ASSERT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (manager->presetDirectory, presetFolder());
    EXPECT_EQ (manager->presetExtension, ".osp");
    EXPECT_EQ (presetName (processor), "Default");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));

    const auto defaultPreset = presetFolder().getChildFile ("Default.osp");
    ASSERT_TRUE (defaultPreset.existsAsFile());
    // Equal bytes also fix the order of work: the name and flag have to be in the tree before the
    // file is written, or the two would differ.
    EXPECT_EQ (fileBytes (defaultPreset), stateBlob (processor));
    EXPECT_EQ (entriesIn (presetFolder()), (juce::StringArray { "Default.osp", "Factory" })); // the library beside it

    const auto bytes = fileBytes (defaultPreset);
    const auto stored = readStateTree (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (stored.hasType ("KORVA"));
    ASSERT_GE (stored.getNumProperties(), 2);
    // A value tree keeps its properties in the order they were first set, so this pins the name in
    // front of the flag.
    EXPECT_EQ (stored.getPropertyName (0), currentPresetId);
    EXPECT_EQ (stored.getPropertyName (1), presetModifiedId);
}

// Does without makeManager(): the processor has built its own manager in its constructor, and that
// one works in the real documents folder of the user running the test.
TEST_F (PresetManagerTest, TheProcessorsOwnManagerUsesTheDocumentsFolder)
{
    ASSERT_NE (processor.presetManager, nullptr);
    EXPECT_EQ (&processor.presetManager->processor, &processor);
    EXPECT_EQ (processor.presetManager->treeState, processor.valueTreeState.get());

    const auto expectedFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Vantrell/Presets/KORVA");
    EXPECT_EQ (processor.presetManager->presetDirectory, expectedFolder);
    // Holds both when the file was there before and when this processor has just created it.
    EXPECT_TRUE (expectedFolder.getChildFile ("Default.osp").existsAsFile());

    // The manager comes last: the state it names and saves is the finished one.
    EXPECT_EQ (presetName (processor), "Default");
    // The parameter state keeps one child per parameter, so five children show that the tree was
    // complete when the manager took it over.
    EXPECT_EQ (stateTree (processor).getNumChildren(), 5);
}

TEST_F (PresetManagerTest, LaterInstancesNeverRewriteTheDefaultPreset)
{
    makeManager();
    const auto defaultPreset = presetFolder().getChildFile ("Default.osp");
    // Plain text instead of a stored state makes any rewrite visible, whatever values the second
    // processor has.
    ASSERT_TRUE (defaultPreset.replaceWithText ("edited by the user"));

    VeltoAudioProcessor second;
    // The second processor's own manager has already set the name to "Default". Changing it here
    // makes the check below depend on secondManager.
    stateTree (second).setProperty (currentPresetId, "Other", nullptr);
    ProcessorPresetManager secondManager (second, *second.valueTreeState, documents.get());

    EXPECT_EQ (defaultPreset.loadFileAsString(), "edited by the user");
    EXPECT_EQ (presetName (second), "Default");
    EXPECT_EQ (modifiedFlag (second), juce::var (false));
}

// The current preset file is the one the state was last written to or read from, and an empty File
// when no such file is known. The steps below build on each other, so their order matters.
TEST_F (PresetManagerTest, TheCurrentPresetFileFollowsSavesAndLoadsButNotTheHost)
{
    makeManager();
    const auto defaultPreset = presetFolder().getChildFile ("Default.osp");
    EXPECT_EQ (manager->getCurrentPresetFile(), defaultPreset) << "just written";

    // A later instance knows the default preset only while the file holds its own state.
    {
        VeltoAudioProcessor second;
        // Both processors still have their initial values here, so the second one's state matches
        // the file the first one wrote.
        ProcessorPresetManager untouched (second, *second.valueTreeState, documents.get());
        EXPECT_EQ (untouched.getCurrentPresetFile(), defaultPreset);
    }

    turnKnob (processor, "mix", 30.0f);
    const auto a = presetFolder().getChildFile ("A.osp");
    manager->savePresetInternal (nullptr, a);
    EXPECT_EQ (manager->getCurrentPresetFile(), a);

    {
        VeltoAudioProcessor second;
        // Default.osp now holds mix 30 and the name "A", while the second processor is still at
        // its initial values, so the file no longer describes its state.
        ASSERT_TRUE (a.copyFileTo (defaultPreset));
        ProcessorPresetManager edited (second, *second.valueTreeState, documents.get());
        EXPECT_EQ (edited.getCurrentPresetFile(), juce::File()) << "the edited default preset holds other values";
    }

    const auto b = presetFolder().getChildFile ("B.osp");
    // Saving B moves the current file away from A, so that finding A again after the load proves
    // the load set it.
    manager->savePresetInternal (nullptr, b);
    ASSERT_TRUE (manager->loadPreset (a));
    EXPECT_EQ (manager->getCurrentPresetFile(), a);

    // An empty file changes nothing, so the state still comes from A.
    const auto empty = presetFolder().getChildFile ("Empty.osp");
    ASSERT_TRUE (empty.create().wasOk());
    // True means that the file could be opened, not that it contained a state.
    ASSERT_TRUE (manager->loadPreset (empty));
    EXPECT_EQ (manager->getCurrentPresetFile(), a);

    // A write that fails leaves the state in no file.
    ASSERT_TRUE (presetFolder().getChildFile ("Folder.osp").createDirectory());
    // A folder already has this name, so the file cannot be written. The former answer, A, must be
    // dropped too, because the save has renamed the state by then.
    manager->savePresetInternal (nullptr, presetFolder().getChildFile ("Folder.osp"));
    EXPECT_EQ (manager->getCurrentPresetFile(), juce::File());

    ASSERT_TRUE (manager->loadPreset (b));
    const auto hostBlob = stateBlob (processor);
    // The bytes are exactly those of the state just loaded from B, and still the link to B is cut:
    // the route by which a state arrives decides, not its content.
    processor.setStateInformation (hostBlob.getData(), static_cast<int> (hostBlob.getSize()));
    EXPECT_EQ (manager->getCurrentPresetFile(), juce::File()) << "the host's state may come from anywhere";
}

TEST_F (PresetManagerTest, WhatStandsInTheWayOfTheDefaultPresetIsLeftAlone)
{
    // A folder with the default preset's name.
    ASSERT_TRUE (presetFolder().getChildFile ("Default.osp").createDirectory());
    makeManager();

    EXPECT_TRUE (presetFolder().getChildFile ("Default.osp").isDirectory());
    // The factory library is missing as well, unlike on a first run where the default preset could
    // be written.
    EXPECT_EQ (entriesIn (presetFolder()), juce::StringArray { "Default.osp" });
    EXPECT_EQ (presetName (processor), "Default");

    // A file where the preset folder should be: nothing can be written, nothing fails loudly.
    TemporaryFolder otherDocuments;
    const auto blocked = otherDocuments.get().getChildFile ("Vantrell/Presets/KORVA");
    // Only the parent is created, so that the last part of the path is free to become a file.
    ASSERT_TRUE (blocked.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));

    VeltoAudioProcessor second;
    ProcessorPresetManager blockedManager (second, *second.valueTreeState, otherDocuments.get());
    // The target lies "inside" a file, so this write has to fail. The name still becomes "Mine",
    // because it is set before the write is tried.
    blockedManager.savePresetInternal (nullptr, blocked.getChildFile ("Mine.osp"));

    EXPECT_EQ (blocked.loadFileAsString(), "not a folder");
    EXPECT_EQ (entriesIn (blocked.getParentDirectory()), juce::StringArray { "KORVA" });
    EXPECT_EQ (presetName (second), "Mine");
}

TEST_F (PresetManagerTest, SaveDialogSuggestsTheNextFreeNewPresetName)
{
    makeManager();

    struct Case
    {
        const char* alreadyThere;
        const char* suggested;
    };

    // The rows build on each other, because files from earlier rows stay. The third row finds both
    // "New Preset.osp" and "New Preset (2).osp" taken, which leads to (3). Reordering the rows
    // would change the suggestions.
    const Case cases[] = {
        { nullptr, "New Preset.osp" },
        { "New Preset.osp", "New Preset (2).osp" },
        { "New Preset (2).osp", "New Preset (3).osp" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.suggested);

        if (c.alreadyThere != nullptr)
        {
            ASSERT_TRUE (presetFolder().getChildFile (c.alreadyThere).replaceWithText ("taken"));
        }

        // An empty target file is what makes the manager ask through the dialog.
        manager->savePresetInternal (nullptr, {});
        ASSERT_TRUE (dialog->isOpen());

        const auto& request = dialog->shown.back().request;
        EXPECT_EQ (request.purpose, PresetFileDialogRequest::Purpose::saveFile);
        EXPECT_EQ (request.title, "Choose output file location...");
        EXPECT_EQ (request.initialLocation, presetFolder().getChildFile (c.suggested));
        EXPECT_EQ (request.filePatterns, "*.osp");

        // Cancels, so no file is created and the suggested name stays free until the next row
        // takes it.
        dialog->answer ({});
    }
}

TEST_F (PresetManagerTest, SavingThroughTheDialogWritesWhenTheUserAnswers)
{
    makeManager();
    turnKnob (processor, "mix", 30.0f);
    markState ("Old", true);

    int finished = 0;
    // The counter shows when the save is over, and that the callback runs once.
    manager->savePresetInternal (nullptr, {}, [&finished] { ++finished; });

    // Nothing happens until the user answers.
    const auto chosen = presetFolder().getChildFile ("Drums.osp");
    EXPECT_FALSE (chosen.exists());
    EXPECT_EQ (presetName (processor), "Old");
    EXPECT_EQ (finished, 0);

    dialog->answer (chosen);

    EXPECT_EQ (finished, 1);
    EXPECT_EQ (presetName (processor), "Drums");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));
    ASSERT_TRUE (chosen.existsAsFile());
    EXPECT_EQ (fileBytes (chosen), stateBlob (processor));

    // A second processor and manager start from "Default" and the initial values, so what is
    // checked below can only have come from the file.
    VeltoAudioProcessor fresh;
    ProcessorPresetManager freshManager (fresh, *fresh.valueTreeState, documents.get());
    ASSERT_TRUE (freshManager.loadPreset (chosen));
    EXPECT_FLOAT_EQ (parameterValue (fresh, "mix"), 30.0f);
    EXPECT_EQ (presetName (fresh), "Drums");
}

TEST_F (PresetManagerTest, CancellingTheDialogChangesNothing)
{
    makeManager();
    markState ("Old", true);
    const auto entriesBefore = entriesIn (presetFolder());

    int finished = 0;
    manager->savePresetInternal (nullptr, {}, [&finished] { ++finished; });
    dialog->answer ({});

    // The callback reports the end of the request, not a success, so a cancel triggers it too.
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (entriesIn (presetFolder()), entriesBefore);
    EXPECT_EQ (presetName (processor), "Old");
    EXPECT_EQ (modifiedFlag (processor), juce::var (true));
}

TEST_F (PresetManagerTest, ANameChosenWithoutTheExtensionGetsItAndAnExistingFileIsReplacedOnlyWhenAllowed)
{
    makeManager();
    const auto typed = presetFolder().getChildFile ("Bright");
    const auto preset = presetFolder().getChildFile ("Bright.osp");
    int finished = 0;
    // The counter goes up once for each finished save: 1 after the new file, 2 after the refused
    // overwrite, 3 after the accepted one.
    const auto save = [&] { manager->savePresetInternal (nullptr, {}, [&finished] { ++finished; }); };

    turnKnob (processor, "mix", 30.0f);
    save();
    dialog->answer (typed);

    EXPECT_FALSE (typed.exists());
    ASSERT_TRUE (preset.existsAsFile());
    EXPECT_EQ (presetName (processor), "Bright");
    EXPECT_TRUE (dialog->questions.empty()) << "a new file needs no question";
    EXPECT_EQ (finished, 1);

    // The dialog's own warning was about "Bright", so the manager asks about "Bright.osp".
    const auto firstContent = fileBytes (preset);
    // Other values and another name than those in the file, so that an unwanted write would change
    // its bytes and an unwanted rename would show.
    turnKnob (processor, "mix", 60.0f);
    markState ("Other", true);
    save();
    dialog->answer (typed);
    ASSERT_TRUE (dialog->isAsking());
    EXPECT_EQ (dialog->questions.back().file, preset);
    EXPECT_EQ (finished, 1) << "the save waits for the answer";

    // A refusal acts like a cancel: file, name and flag stay as they were, and the callback still
    // runs.
    dialog->answerQuestion (false);
    EXPECT_EQ (fileBytes (preset), firstContent);
    EXPECT_EQ (presetName (processor), "Other");
    EXPECT_EQ (modifiedFlag (processor), juce::var (true));
    EXPECT_EQ (finished, 2);

    // The same request again, this time with consent, so the answer alone makes the difference.
    save();
    dialog->answer (typed);
    dialog->answerQuestion (true);
    EXPECT_EQ (fileBytes (preset), stateBlob (processor));
    EXPECT_EQ (presetName (processor), "Bright");
    EXPECT_EQ (finished, 3);

    // Another extension is part of the name; the preset extension in any case is kept.
    const std::pair<const char*, const char*> names[] = { { "Take.v2", "Take.v2.osp" }, { "Loud.OSP", "Loud.OSP" } };

    // ".v2" is not the preset extension, so ".osp" is appended after it. ".OSP" differs only in
    // case, so it is kept and nothing is added.
    for (const auto& [typedName, written] : names)
    {
        save();
        dialog->answer (presetFolder().getChildFile (typedName));
        EXPECT_TRUE (presetFolder().getChildFile (written).existsAsFile()) << typedName;
    }

    EXPECT_EQ (entriesIn (presetFolder()), (juce::StringArray { "Bright.osp", "Default.osp", "Factory", "Loud.OSP", "Take.v2.osp" }));
    // Five saves led to two questions, both about "Bright.osp". The other names were new and went
    // through without one.
    EXPECT_EQ (dialog->questions.size(), 2u);
}

TEST_F (PresetManagerTest, SavingOverAnExistingPresetReplacesItWhole)
{
    makeManager();
    const auto target = presetFolder().getChildFile ("Drums.osp");
    juce::MemoryBlock oldContent (10000);
    // A recognisable filler: if the new state were written over the start of the old bytes, a
    // leftover tail of 0x11 would break the comparison.
    oldContent.fillWith (0x11);
    ASSERT_TRUE (target.replaceWithData (oldContent.getData(), oldContent.getSize()));

    // With an explicit target the save runs at once, without a dialog and without asking about the
    // existing file.
    manager->savePresetInternal (nullptr, target);

    EXPECT_EQ (fileBytes (target), stateBlob (processor));
    // The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ (entriesIn (presetFolder()), (juce::StringArray { "Default.osp", "Drums.osp", "Factory" }));
}

TEST_F (PresetManagerTest, AChangeMadeJustBeforeTheSaveIsInThePresetWhichStaysClean)
{
    makeManager();
    markState ("Old", false);

    // The preset box listens to the tree and marks any change as a modification.
    struct ModificationMarker : juce::ValueTree::Listener
    {
        explicit ModificationMarker (juce::ValueTree& treeToMark) : tree (treeToMark) {}
        void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override
        {
            // A listener on the root hears changes in its children too. Parameter values live in
            // the children, so those count as modifications, while the name and flag are
            // properties of the root and must not. Excluding itself keeps the marker from being
            // called back for its own write.
            if (changed != tree)
                tree.setPropertyExcludingListener (this, presetModifiedId, true, nullptr);
        }
        // Refers to the processor's own tree object, so the marker must not be used after the
        // processor is gone.
        juce::ValueTree& tree;
    } marker (stateTree (processor));
    stateTree (processor).addListener (&marker);

    // Moved with no message loop after it: the value is not yet in the tree.
    automate (processor, "mix", 42.5f);
    const auto target = presetFolder().getChildFile ("Late.osp");
    // The save has to bring 42.5 into the tree first, and that makes the marker set the flag to
    // true. The flag must therefore be cleared after this step and before the bytes are taken, or
    // the file would say it is modified.
    manager->savePresetInternal (&marker, target);
    stateTree (processor).removeListener (&marker);

    VeltoAudioProcessor fresh;
    const auto saved = fileBytes (target);
    // Fed directly to a processor without a preset load, so the name and flag checked below are
    // those in the stored bytes.
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (parameterValue (fresh, "mix"), 42.5f);
    EXPECT_EQ (presetName (fresh), "Late");
    EXPECT_EQ (modifiedFlag (fresh), juce::var (false)) << "the saved preset is not marked as modified";
    EXPECT_EQ (modifiedFlag (processor), juce::var (false)) << "nor is the state right after the save";
}

TEST_F (PresetManagerTest, TheListenerToExcludeHearsNothingOfTheSave)
{
    makeManager();
    RecordingListener excluded, other;
    stateTree (processor).addListener (&excluded);
    stateTree (processor).addListener (&other);

    // A tree announces a property only when its value changes. Starting from "Old" and true
    // ensures that the save changes both, and clearing the lists drops the announcements made
    // here.
    markState ("Old", true);
    excluded.heard.clear();
    other.heard.clear();
    manager->savePresetInternal (&excluded, presetFolder().getChildFile ("Drums.osp"));

    EXPECT_TRUE (excluded.heard.empty());
    // Two entries in this order: name, then flag. No parameter was moved, so no parameter value is
    // announced among them.
    EXPECT_EQ (other.heard, (std::vector<juce::Identifier> { currentPresetId, presetModifiedId }));

    markState ("Old", true);
    excluded.heard.clear();
    // The same listener now hears both changes, which shows that its silence before came from
    // being excluded.
    manager->savePresetInternal (nullptr, presetFolder().getChildFile ("Bass.osp"));
    EXPECT_EQ (excluded.heard, (std::vector<juce::Identifier> { currentPresetId, presetModifiedId }));

    // The fixture's processor outlives these local listeners, so they have to leave the tree
    // first.
    stateTree (processor).removeListener (&excluded);
    stateTree (processor).removeListener (&other);
}

TEST_F (PresetManagerTest, AFailedWriteKeepsTheOldPreset)
{
    makeManager();
    const auto target = presetFolder().getChildFile ("Drums.osp");
    turnKnob (processor, "mix", 30.0f);
    manager->savePresetInternal (nullptr, target);
    const auto oldContent = fileBytes (target);
    // The limit below is 64 bytes. A state larger than that makes the write break off partway
    // instead of fitting.
    ASSERT_GT (oldContent.getSize(), 64u);

    // Makes the new content differ from the old, so that keeping the old file is visible in its
    // bytes.
    turnKnob (processor, "mix", 70.0f);
    bool limited = false;
    {
        // The inner scope confines the limit to the save, so it is lifted before the file is read
        // back.
        ScopedFileSizeLimit limit (64);
        limited = limit.isActive();
        manager->savePresetInternal (nullptr, target);
    }

    // Without an active limit the write would succeed and the test would prove nothing about
    // failure.
    ASSERT_TRUE (limited);
    EXPECT_EQ (fileBytes (target), oldContent);
    EXPECT_EQ (entriesIn (presetFolder()), (juce::StringArray { "Default.osp", "Drums.osp", "Factory" }));
    EXPECT_EQ (presetName (processor), "Drums"); // the name was set before the write, as always
}

TEST_F (PresetManagerTest, LoadingAPresetRestoresItsValuesNameAndCleanFlag)
{
    makeManager();
    const auto drums = presetFolder().getChildFile ("Drums.osp");
    turnKnob (processor, "mix", 30.0f);
    manager->savePresetInternal (nullptr, drums);

    // Value, name and flag are all moved away from what the file holds, so each check below
    // depends on the load.
    turnKnob (processor, "mix", 80.0f);
    markState ("Something Else", true);

    ASSERT_TRUE (manager->loadPreset (drums));
    EXPECT_FLOAT_EQ (parameterValue (processor, "mix"), 30.0f);
    EXPECT_EQ (presetName (processor), "Drums");
    EXPECT_EQ (modifiedFlag (processor), juce::var (false));
}

// Loads damaged or foreign content and works out the expected result from what the reader makes of
// the same bytes, so the test need not know beforehand whether a cut or random blob is readable.
TEST_F (PresetManagerTest, BadPresetFilesChangeOnlyWhatTheirReadableTreeCarries)
{
    makeManager();

    // Called on the spot to capture one good blob, with mix at 30 and drivetype at 3, that the
    // truncated case is cut from.
    const auto valid = [this]
    {
        turnKnob (processor, "mix", 30.0f);
        turnKnob (processor, "drivetype", 3.0f);
        return stateBlob (processor);
    }();

    juce::MemoryBlock randomBytes (2048);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    juce::Random random (97);

    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = static_cast<char> (random.nextInt (256));

    juce::ValueTree foreign ("Other");
    juce::ValueTree mixChild ("PARAM");
    // Only mix gets a child. The other four parameters are left out on purpose, to show what
    // happens to parameters a tree does not mention.
    mixChild.setProperty ("id", "mix", nullptr).setProperty ("value", 25.0, nullptr);
    foreign.appendChild (mixChild, nullptr);
    juce::MemoryOutputStream foreignStream;
    foreign.writeToStream (foreignStream);

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        // The expected result of loadPreset(). It is true even for unreadable content, since it
        // only tells that the file was opened.
        bool opens;
    };

    // The truncated case keeps three fifths of the good blob: of 1000 bytes, for instance, the
    // first 600.
    const std::vector<Case> cases {
        { "empty", {}, true },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() * 3 / 5), true },
        { "random bytes", randomBytes, true },
        { "tree of another type", foreignStream.getMemoryBlock(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 55 and 6 differ from the 30 and 3 of the good blob and from the foreign 25, so kept and
        // loaded values can be told apart. Setting them in each round also undoes the previous
        // case.
        turnKnob (processor, "mix", 55.0f);
        turnKnob (processor, "drivetype", 6.0f);
        markState ("Before", false);
        const auto valuesBefore = parameterValues (processor);
        // Copying a ValueTree copies a reference, and == compares identity. The later check thus
        // tells whether the tree was replaced, not whether its content is equal, which is why the
        // parameter values are compared separately.
        const auto treeBefore = stateTree (processor);

        const auto file = presetFolder().getChildFile (juce::String (c.name) + ".osp");
        // replaceWithData removes the file for empty data; an empty preset file must exist.
        ASSERT_TRUE (c.content.isEmpty() ? file.create().wasOk() : file.replaceWithData (c.content.getData(), c.content.getSize()));
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (manager->loadPreset (file), c.opens);

        const auto readable = readStateTree (c.content.getData(), c.content.getSize());

        if (! readable.isValid())
        {
            EXPECT_EQ (stateTree (processor), treeBefore);
            EXPECT_EQ (parameterValues (processor), valuesBefore);
            continue;
        }

        // A readable tree replaces the state; each parameter follows its child, if it has one.
        EXPECT_EQ (stateTree (processor).getType(), readable.getType());
        EXPECT_EQ (presetName (processor), readable.getProperty (currentPresetId).toString());

        // Must have the same order as parameterValues(), because valuesBefore is read by the same
        // index.
        const char* ids[] = { "predrive", "postgain", "mix", "drivetype", "poweR power" };

        for (size_t i = 0; i < 5; ++i)
        {
            auto* parameter = processor.valueTreeState->getParameter (ids[i]);
            // Without a matching child the old value stays. A child without a value means the
            // default, and one with a value gives that value after a trip through the parameter's
            // range, which applies its limits and steps. For the foreign tree, mix is expected to
            // follow the stored 25 while drivetype stays at 6.
            auto expected = valuesBefore[i];

            for (const auto& child : readable)
                if (child.getProperty ("id").toString() == ids[i])
                    expected = child.hasProperty ("value")
                                   ? parameter->convertFrom0to1 (parameter->convertTo0to1 (static_cast<float> (child.getProperty ("value"))))
                                   : parameter->convertFrom0to1 (parameter->getDefaultValue());

            EXPECT_FLOAT_EQ (parameterValue (processor, ids[i]), expected) << ids[i];
        }
    }

    // What cannot be read as a file at all changes nothing either.
    const auto treeBefore = stateTree (processor);
    const auto folderPreset = presetFolder().getChildFile ("Folder.osp");
    ASSERT_TRUE (folderPreset.createDirectory());

    EXPECT_FALSE (manager->loadPreset (presetFolder().getChildFile ("Missing.osp")));
    // The result for a folder is deliberately not checked; what counts is that the tree below is
    // still the same one.
    manager->loadPreset (folderPreset);
    EXPECT_EQ (stateTree (processor), treeBefore);
}
