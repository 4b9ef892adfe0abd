/*
 * Tests how the render command finds, lists and installs presets, by running it in-process on
 * temporary folders and checking its exit code, its output text and the files it leaves. SetUp
 * saves real presets through the processor into a folder under the fixture's documents folder, and
 * run() hands that same documents folder to the command, which is how the two meet. Every test
 * gets new folders, so it may delete or replace presets freely. An unresolved preset name is
 * expected to end in exit code 2, an install that cannot write everything in 1.
 */
#include "RenderTestFixture.h"

#include <plugin/Parameters.h>
#include <presets/PresetManager.h>

namespace
{
/** A preset folder holding Drums/Drum Bus Glue (mix 0, so the output is the input), and
    Bass/Glue and Keys/Glue (one name, two presets). */
class RenderPresetTest : public RenderCommandFixture
{
protected:
    juce::File presetFolder;

    void SetUp() override
    {
        // The base creates `documents`, from which presetFolder is derived, so it has to run
        // first.
        RenderCommandFixture::SetUp();
        presetFolder = documents.getChildFile ("Vantrell/Presets/KORVA");

        // A preset folder from an earlier run (its default preset in place), so that what a
        // first run adds to the folder stays out of these tests.
        juce::TemporaryFile elsewhereName;
        // The default preset's state is taken from a processor with a documents folder of its own,
        // so that whatever it may write while running lands there and not in `documents`.
        const auto elsewhere = elsewhereName.getFile();
        ASSERT_TRUE (elsewhere.createDirectory());
        {
            VeltoAudioProcessor processor (elsewhere);
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            ASSERT_TRUE (presetFolder.createDirectory());
            ASSERT_TRUE (presetFolder.getChildFile ("Default.osp").replaceWithData (state.getData(), state.getSize()));
        }
        // The processor's scope has ended by now, so it is gone before its folder is.
        elsewhere.deleteRecursively();

        savePreset ("Drums/Drum Bus Glue", 0.0f);
        savePreset ("Bass/Glue", 50.0f);
        savePreset ("Keys/Glue", 60.0f);
    }

    // Saves a preset holding the given mix. The mix is in the parameter's own units, not 0 to 1,
    // and the path is relative to the preset folder without the extension: "Bass/Glue" becomes
    // Bass/Glue.osp.
    void savePreset (const juce::String& path, float mix)
    {
        VeltoAudioProcessor processor (documents);
        auto* parameter = processor.valueTreeState->getParameter (ParameterIds::mix);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (mix));
        // The tree takes the plain value, such as 50, where the setter above takes the normalised
        // one. Writing it here means that the saved state does not depend on when the parameter's
        // change reaches the tree.
        processor.valueTreeState->state.getChildWithProperty ("id", ParameterIds::mix).setProperty ("value", mix, nullptr);

        const auto file = presetFolder.getChildFile (path + ".osp");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        processor.presetManager->savePresetInternal (nullptr, file);
        ASSERT_TRUE (file.existsAsFile());
    }
};
} // namespace

TEST_F (RenderPresetTest, APresetInASubFolderIsFoundByItsMenuName)
{
    const auto input = writeTone ("in.wav", 48000.0, 4800);

    // The bare name, the same name in another case and the full path must all lead to one preset,
    // which the command reports by its full path.
    for (const auto* name : { "Drum Bus Glue", "drum bus glue", "Drums/Drum Bus Glue" })
    {
        SCOPED_TRACE (name);
        // All three rounds write out.wav, so the later ones have to replace it. The 32-bit output
        // lets the samples be compared for equality.
        const auto result = run ({ "--preset", name, "--bits", "32", "in.wav", "out.wav", "--overwrite" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_NE (result.out.find ("preset 'Drums/Drum Bus Glue'"), std::string::npos) << result.out;

        // The preset's mix of 0: after the fade-in the output is the input.
        double sampleRate = 0.0;
        // Sample 4700 of 4800 lies about 98 ms in. The left tone has then run 440 * 4700 / 48000 =
        // 43.083 cycles, a twelfth past a full one, so its value is 0.5 * sin (30 degrees) = 0.25:
        // far from zero, where a silent output could pass for a match.
        EXPECT_EQ (readWav ("out.wav", sampleRate).getSample (0, 4700), input.getSample (0, 4700));
    }

    // Parameter options still override what the preset holds.
    ASSERT_EQ (run ({ "--preset", "Drum Bus Glue", "--mix", "100", "--bits", "32", "in.wav", "wet.wav" }).exitCode, 0);
    double sampleRate = 0.0;
    // Same sample, same preset: only the mix given on the command line can make the difference
    // from the rounds above.
    EXPECT_NE (readWav ("wet.wav", sampleRate).getSample (0, 4700), input.getSample (0, 4700));
}

TEST_F (RenderPresetTest, UnknownAndAmbiguousNamesAreErrorsThatNameTheCandidates)
{
    writeTone ("in.wav", 48000.0, 1000);

    // Each fragment must occur somewhere in the error text, so a case pins down the parts that
    // matter and leaves the wording between them open.
    struct NameCase
    {
        const char* name;
        std::vector<const char*> expectedText;
    };

    // In turn: a name held by two folders, a name with a word left out, a name cut short, a name
    // like no other, and a known name under a folder that does not hold it.
    const NameCase cases[] = {
        { "Glue", { "preset name 'Glue' is ambiguous", "'Bass/Glue'", "'Keys/Glue'", "give the folder too" } },
        { "Drum Glue", { "no preset named 'Drum Glue'", "close matches: 'Drums/Drum Bus Glue'" } },
        { "Drum Bus Glu", { "close matches: 'Drums/Drum Bus Glue'" } },
        { "Reverb Plate", { "no preset named 'Reverb Plate'", "--list-presets shows them all" } },
        { "Vocals/Glue", { "no preset named 'Vocals/Glue'", "'Bass/Glue'" } },
    };

    for (const auto& nameCase : cases)
    {
        SCOPED_TRACE (nameCase.name);
        const auto result = run ({ "--preset", nameCase.name, "in.wav", "out.wav" });
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << "one line";
        for (const auto* text : nameCase.expectedText)
            EXPECT_NE (result.err.find (text), std::string::npos) << result.err;
        // A name that fails must not leave an output behind. It also means that the last run
        // below, which has no --overwrite, starts without an existing out.wav.
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }

    EXPECT_EQ (run ({ "--preset", "Keys/Glue", "in.wav", "out.wav" }).exitCode, 0) << "the path tells the two apart";
}

TEST_F (RenderPresetTest, ListPresetsPrintsTheLibraryAsATree)
{
    // An empty file will do, since the listing is expected to show it by its name and place alone.
    // It adds a second folder level, which the tree indents by two more spaces.
    presetFolder.getChildFile ("Drums/Room/Far Kit.osp").create();
    // Absent from the expected text below: a file without the preset extension is not listed.
    presetFolder.getChildFile ("notes.txt").create();

    const auto result = run ({ "--list-presets" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // Folders first, then the folder's own presets.
    const auto expected = "presets in " + presetFolder.getFullPathName() + ":\n"
                        + "Bass/\n"
                          "  Glue\n"
                          "Drums/\n"
                          "  Room/\n"
                          "    Far Kit\n"
                          "  Drum Bus Glue\n"
                          "Keys/\n"
                          "  Glue\n"
                          "Default\n";
    EXPECT_EQ (result.out, expected.toStdString());

    // For scripts: one object per preset, in the same order.
    const auto json = run ({ "--list-presets", "--json" });
    ASSERT_EQ (json.exitCode, 0) << json.err;
    // The trailing line break is trimmed first, or it would count as a sixth, empty line.
    const auto lines = juce::StringArray::fromLines (juce::String (json.out).trimEnd());
    ASSERT_EQ (lines.size(), 5) << json.out;
    // Index 1 follows from the tree's order: Bass/Glue is 0, Far Kit 1, Drum Bus Glue 2, Keys/Glue
    // 3 and Default 4.
    EXPECT_EQ (juce::JSON::parse (lines[1])["path"].toString(), "Drums/Room/Far Kit");
    EXPECT_EQ (juce::JSON::parse (lines[1])["name"].toString(), "Far Kit");
    EXPECT_EQ (juce::JSON::parse (lines[4])["file"].toString(), presetFolder.getChildFile ("Default.osp").getFullPathName());
}

TEST_F (RenderPresetTest, AFirstRunCreatesThePresetFolderBeforeLookingUp)
{
    // Undoes what SetUp put in place, so the lookup can succeed only if the run itself supplies
    // Default.osp first.
    presetFolder.deleteRecursively();
    writeTone ("in.wav", 48000.0, 1000);

    const auto result = run ({ "--preset", "Default", "in.wav", "out.wav" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (presetFolder.getChildFile ("Default.osp").existsAsFile());
}

TEST_F (RenderPresetTest, InstallingTheFactoryPresetsWritesOnlyWhatIsMissingAndSaysWhat)
{
    const auto factory = presetFolder.getChildFile ("Factory");
    ASSERT_FALSE (factory.exists()); // a folder from before the library

    const auto first = run ({ "--install-factory-presets" });
    ASSERT_EQ (first.exitCode, 0) << first.err;
    const auto installed = factory.findChildFiles (juce::File::findFiles, true, "*.osp");
    ASSERT_GE (installed.size(), 16);
    // The line break in the searched text ties the match to the end of the path.
    for (const auto& file : installed)
        EXPECT_NE (first.out.find ("wrote " + file.getFullPathName().toStdString() + "\n"), std::string::npos) << file.getFullPathName();
    EXPECT_NE (first.out.find (std::to_string (installed.size()) + " written, 0 already there"), std::string::npos) << first.out;

    // The user deletes one and edits another: only the deleted one comes back.
    const auto deleted = installed[0], edited = installed[1];
    ASSERT_TRUE (deleted.deleteFile());
    ASSERT_TRUE (edited.replaceWithText ("edited"));

    const auto second = run ({ "--install-factory-presets" });
    ASSERT_EQ (second.exitCode, 0) << second.err;
    // The whole output is compared, so a line for any other preset would fail. With 16 installed
    // it reads 1 written and 15 already there.
    EXPECT_EQ (second.out, "wrote " + deleted.getFullPathName().toStdString() + "\nfactory presets in " + factory.getFullPathName().toStdString()
                               + ": 1 written, " + std::to_string (installed.size() - 1) + " already there and left as they are\n");
    EXPECT_TRUE (deleted.existsAsFile());
    EXPECT_EQ (edited.loadFileAsString(), "edited");

    // For scripts: one JSON object. A file where a category's folder should be: its presets
    // cannot be written, which fails the command; a folder in a preset's place is kept.
    ASSERT_TRUE (deleted.deleteFile());
    // The file inside makes this a folder with contents, which the install must count as present
    // and leave alone.
    ASSERT_TRUE (deleted.createDirectory() && deleted.getChildFile ("x").replaceWithText ("in the way"));
    juce::File blockedCategory;
    // Looks for a category holding neither of the two presets above, because blocking theirs would
    // turn them from kept into failed. The last one found wins.
    for (const auto& file : installed)
        if (file.getParentDirectory() != deleted.getParentDirectory() && file.getParentDirectory() != edited.getParentDirectory())
            blockedCategory = file.getParentDirectory();
    ASSERT_NE (blockedCategory, juce::File());
    // Listed before the folder is deleted, as the names are needed for the checks on the report.
    const auto blockedPresets = blockedCategory.findChildFiles (juce::File::findFiles, false, "*.osp");
    ASSERT_TRUE (blockedCategory.deleteRecursively() && blockedCategory.replaceWithText ("not a folder"));

    const auto third = run ({ "--install-factory-presets", "--json" });
    EXPECT_EQ (third.exitCode, 1);
    const auto report = juce::JSON::parse (juce::String (third.out));
    ASSERT_TRUE (report.isObject()) << third.out;
    EXPECT_EQ (report["folder"].toString(), factory.getFullPathName());
    // Each preset is now either present or blocked, so none is written and the other two counts
    // add up to the whole: with 16 installed and 4 of them blocked, 4 failed and 12 kept.
    EXPECT_EQ (report["written"].size(), 0);
    EXPECT_EQ (report["failed"].size(), blockedPresets.size());
    EXPECT_EQ (report["kept"].size(), installed.size() - blockedPresets.size());
    EXPECT_TRUE (report["kept"].getArray()->contains (edited.getFullPathName()));
    EXPECT_TRUE (report["kept"].getArray()->contains (deleted.getFullPathName()));
    for (const auto& preset : blockedPresets)
    {
        EXPECT_TRUE (report["failed"].getArray()->contains (preset.getFullPathName())) << preset.getFullPathName();
        EXPECT_NE (third.err.find ("cannot write '" + preset.getFullPathName().toStdString() + "'"), std::string::npos) << third.err;
    }
}
