/*
 * Checks how the embedded preset library reaches the disk, loads and appears in the preset
 * selector. Starting a processor on a temporary documents folder installs the library once,
 * whereas installFactoryPresets called directly fills gaps again and reports what it wrote, kept
 * or failed to write. Most checks compare maps of relative path to bytes, one read from disk and
 * one built from the embedded table. The last two tests load each installed preset and walk the
 * menu made from the folder.
 */
#include "PresetTestSupport.h"

#include <plugin/Parameters.h>
#include <presets/FactoryPresetFiles.h>
#include <presets/FactoryPresetInstaller.h>
#include <presets/PresetBox.h>
#include <presets/PresetManager.h>

#include <map>
#include <set>

using namespace preset_testing;

namespace
{
/** Every file below a folder: its path relative to the folder and its bytes. */
std::map<juce::String, juce::MemoryBlock> filesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        // Each file needs a new block, because loadFileAsData appends to what the block already
        // holds.
        juce::MemoryBlock content;
        entry.getFile().loadFileAsData (content);
        files[entry.getFile().getRelativePathFrom (folder)] = content;
    }

    return files;
}

std::map<juce::String, juce::MemoryBlock> embeddedLibrary()
{
    std::map<juce::String, juce::MemoryBlock> files;

    // The prefix gives the embedded paths the same form as paths read relative to the preset
    // folder, so both maps can be compared key by key.
    for (size_t i = 0; i < numFactoryPresetFiles; ++i)
        files[juce::String ("Factory/") + factoryPresetFiles[i].relativePath] = juce::MemoryBlock (factoryPresetFiles[i].data, factoryPresetFiles[i].size);

    return files;
}

juce::StringArray keysOf (const std::map<juce::String, juce::MemoryBlock>& files)
{
    // The map iterates in sorted order, so two key lists are equal whatever order the directory
    // was listed in.
    juce::StringArray keys;
    for (const auto& [path, content] : files)
        keys.add (path);
    return keys;
}

/** The top level of a menu: sub-menus as "name/", items by their text. */
juce::StringArray menuEntries (const juce::PopupMenu& menu)
{
    juce::StringArray entries;

    // With false the iterator stays on the top level and does not descend into sub-menus.
    for (juce::PopupMenu::MenuItemIterator iterator (menu, false); iterator.next();)
        entries.add (iterator.getItem().text + (iterator.getItem().subMenu != nullptr ? "/" : ""));

    return entries;
}
} // namespace

class FactoryPresets : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so files installed by one test are
    // not seen by the next.
    TemporaryFolder documents;

    juce::File presetFolder() const { return documents.get().getChildFile ("Vantrell/Presets/KORVA"); }

    /** A plug-in instance starting on this machine, as a host creates one. */
    std::unique_ptr<VeltoAudioProcessor> startInstance() const { return std::make_unique<VeltoAudioProcessor> (documents.get()); }
};

TEST_F (FactoryPresets, TheLibraryHoldsSixteenToTwentyFourPresetsWithUniqueNamesInSubFolders)
{
    // Later tests use entries 0 to 3 of the table directly, which this lower bound covers.
    ASSERT_GE (numFactoryPresetFiles, 16u);
    ASSERT_LE (numFactoryPresetFiles, 24u);
    std::set<juce::String> names;

    for (size_t i = 0; i < numFactoryPresetFiles; ++i)
    {
        const juce::String path (factoryPresetFiles[i].relativePath);
        const auto parts = juce::StringArray::fromTokens (path, "/", {});
        EXPECT_EQ (parts.size(), 2) << path << ": one sub-folder by use, then the preset";
        EXPECT_TRUE (path.endsWith (".osp")) << path;
        // Names must differ across folders too: "A/x.osp" and "B/x.osp" both reduce to "x", and
        // the second insert returns false.
        EXPECT_TRUE (names.insert (juce::File (path).getFileNameWithoutExtension()).second) << path << ": the name is taken";
    }
}

TEST_F (FactoryPresets, FirstRunInstallsTheLibraryBesideTheDefaultPresetAndLaterRunsChangeNothing)
{
    // The instance is destroyed at the end of this statement; only its files are needed from here
    // on.
    startInstance();

    auto expected = embeddedLibrary();
    const auto installed = filesBelow (presetFolder());
    ASSERT_EQ (installed.count ("Default.osp"), 1u);
    auto installedFactory = installed;
    // The default preset is not part of the embedded table, so it is taken out before the two sets
    // are compared.
    installedFactory.erase ("Default.osp");
    // Comparing the keys first catches extra files, which the loop over the expected entries would
    // not notice.
    EXPECT_EQ (keysOf (installedFactory), keysOf (expected));

    for (const auto& [path, content] : expected)
        EXPECT_TRUE (installedFactory[path] == content) << path << " differs from the embedded preset";

    // The user deletes one preset and edits another; later instances leave both alone.
    const auto deleted = presetFolder().getChildFile ("Factory").getChildFile (factoryPresetFiles[0].relativePath);
    const auto edited = presetFolder().getChildFile ("Factory").getChildFile (factoryPresetFiles[1].relativePath);
    ASSERT_TRUE (deleted.deleteFile());
    {
        // The scope ends this instance before the snapshot is taken, so the files hold everything
        // it wrote.
        auto user = startInstance();
        turnKnob (*user, "mix", 12.5f);
        user->presetManager->savePresetInternal (nullptr, edited);
    }
    // The snapshot already contains the user's deletion and edit, so an instance that restored
    // either would differ from it.
    const auto beforeLaterRuns = filesBelow (presetFolder());

    startInstance();
    startInstance();

    EXPECT_FALSE (deleted.exists());
    // A preset that came back shows up here as an additional key; the byte comparison below covers
    // rewritten files.
    EXPECT_EQ (keysOf (filesBelow (presetFolder())), keysOf (beforeLaterRuns));
    for (const auto& [path, content] : filesBelow (presetFolder()))
        EXPECT_TRUE (beforeLaterRuns.at (path) == content) << path << " was rewritten";
}

TEST_F (FactoryPresets, InstallingAgainWritesOnlyWhatIsMissingAndSaysWhat)
{
    startInstance();
    const auto factory = presetFolder().getChildFile ("Factory");
    const auto deleted = factory.getChildFile (factoryPresetFiles[2].relativePath);
    const auto edited = factory.getChildFile (factoryPresetFiles[3].relativePath);
    ASSERT_TRUE (deleted.deleteFile());
    ASSERT_TRUE (edited.replaceWithText ("the user's own bytes"));

    // Unlike a later start of the plug-in, the direct call brings a deleted preset back.
    const auto result = installFactoryPresets (presetFolder());

    EXPECT_TRUE (result.ok());
    EXPECT_EQ (result.written, juce::Array<juce::File> { deleted });
    // Everything but the deleted preset is already there, the edited one included: with 16
    // embedded files, 15 are kept.
    EXPECT_EQ (result.kept.size(), static_cast<int> (numFactoryPresetFiles) - 1);
    EXPECT_TRUE (result.kept.contains (edited));
    EXPECT_EQ (edited.loadFileAsString(), "the user's own bytes");
    for (const auto& [path, content] : embeddedLibrary())
    {
        // Entry 3 holds the user's bytes and is left out; entry 2 is checked with the rest, which
        // shows that it was restored with its full content.
        if (path != "Factory/" + juce::String (factoryPresetFiles[3].relativePath))
        {
            EXPECT_TRUE (filesBelow (presetFolder())[path] == content) << path;
        }
    }
}

TEST_F (FactoryPresets, WhatCannotBeWrittenIsReportedAndTheRestIsInstalled)
{
    // A file where one sub-folder should be: its presets fail, every other one is written.
    const auto firstFolder = juce::File ("/" + juce::String (factoryPresetFiles[0].relativePath)).getParentDirectory().getFileName();
    const auto blocker = presetFolder().getChildFile ("Factory").getChildFile (firstFolder);
    // The parent folder has to exist before the blocking file can be put in it, since no instance
    // has been started here.
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    // The library has not been installed yet, so no preset counts as kept and the written and
    // failed files must add up to the whole table.
    const auto result = installFactoryPresets (presetFolder());

    EXPECT_FALSE (result.ok());
    EXPECT_FALSE (result.failed.isEmpty());
    EXPECT_EQ (result.written.size() + result.failed.size(), static_cast<int> (numFactoryPresetFiles));
    // A failure outside the blocked folder would mean that one bad folder stops the others from
    // being installed.
    for (const auto& file : result.failed)
        EXPECT_TRUE (file.isAChildOf (blocker)) << file.getFullPathName();
    // The installer must not delete or overwrite the file that is in its way.
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST_F (FactoryPresets, EveryPresetLoadsWithItsNameAndValuesInsideTheRanges)
{
    auto instance = startInstance();
    auto& manager = *instance->presetManager;

    for (size_t i = 0; i < numFactoryPresetFiles; ++i)
    {
        const auto file = presetFolder().getChildFile ("Factory").getChildFile (factoryPresetFiles[i].relativePath);
        SCOPED_TRACE (file.getFullPathName());
        turnKnob (*instance, "mix", 0.0f); // every preset must set what it needs, whatever came before
        ASSERT_TRUE (manager.loadPreset (file));

        EXPECT_EQ (presetName (*instance), file.getFileNameWithoutExtension());
        EXPECT_EQ (modifiedFlag (*instance), juce::var (false));

        for (auto* parameter : instance->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            // The raw value is in the parameter's own units and not normalised to 0..1, so it can
            // be compared with the range directly.
            const auto value = instance->valueTreeState->getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            EXPECT_GE (value, range.start) << ranged->getParameterID();
            EXPECT_LE (value, range.end) << ranged->getParameterID();
            // Snapping must leave the value as it is. With a step of 0.5 starting at 0, a stored
            // 1.3 would snap to 1.5 and fail.
            EXPECT_FLOAT_EQ (range.snapToLegalValue (value), value) << ranged->getParameterID() << " is off its steps";
        }

        // The mix was set to 0 before the load, so a value above 0 can only have come from the
        // preset.
        EXPECT_GT (instance->valueTreeState->getRawParameterValue (ParameterIds::mix)->load(), 0.0f);
        EXPECT_EQ (instance->valueTreeState->getRawParameterValue (ParameterIds::power)->load(), 1.0f);
    }
}

TEST_F (FactoryPresets, TheSelectorShowsTheLibraryInSubMenusBeforeTheTopLevelPresets)
{
    auto instance = startInstance();
    PresetBox box (*instance->presetManager);

    EXPECT_EQ (menuEntries (*box.getRootMenu()), (juce::StringArray { "Factory/", "Default" }));

    const juce::PopupMenu* factory = nullptr;
    // The sub-menu belongs to the box's root menu, so the pointer is good only while that menu is
    // not rebuilt.
    for (juce::PopupMenu::MenuItemIterator iterator (*box.getRootMenu(), false); iterator.next();)
        if (iterator.getItem().text == "Factory")
            factory = iterator.getItem().subMenu.get();
    ASSERT_NE (factory, nullptr);

    // One sub-menu per use, in alphabetical order whatever order the file system lists them in.
    std::set<juce::String> folders;
    // The set both removes the repeated folder names and sorts them, which gives the order
    // expected of the menu.
    for (size_t i = 0; i < numFactoryPresetFiles; ++i)
        folders.insert (juce::String (factoryPresetFiles[i].relativePath).upToFirstOccurrenceOf ("/", false, false));
    juce::StringArray expectedEntries;
    for (const auto& folder : folders)
        expectedEntries.add (folder + "/");
    EXPECT_EQ (menuEntries (*factory), expectedEntries);

    // Items follow the menu: the whole library first, the top-level default preset last.
    ASSERT_EQ (instance->presetManager->presetFiles.size(), static_cast<int> (numFactoryPresetFiles) + 1);
    EXPECT_EQ (instance->presetManager->presetFiles.getLast(), presetFolder().getChildFile ("Default.osp"));
    EXPECT_EQ (box.getText(), "Default");
}
