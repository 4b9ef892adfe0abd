/*
 * Opens real editors on one processor and checks their size, controls, painting, memory use and
 * handling of settings files. The fixture points both settings files at a temporary folder before
 * a test body runs. An editor takes its scale from those files when it is constructed and writes
 * its own back when it closes, so the tests store a scale first and use inner scopes or reset to
 * decide when an editor closes. Sizes are fractions of a 2043 by 800 panel, cut down to whole
 * pixels.
 */
#include <gui/LazyFilmStrip.h>
#include <plugin/EditorLayout.h>
#include <plugin/EditorSettings.h>
#include <plugin/PluginEditor.h>
#include <presets/PresetTestSupport.h>
#include <presets/ScopedFileSizeLimit.h>

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <support/SourcePaths.h>

#include <malloc.h>

namespace
{
/** Points the editor's two settings files (all users, this user) at a private folder for one test. */
class EditorFixture : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so no stored scale passes from one test to
    // the next. Members are destroyed in reverse order, so the folder outlives the processor.
    preset_testing::TemporaryFolder settingsFolder;
    VeltoAudioProcessor processor;

    void SetUp() override
    {
        EditorSettings::setFolderOverride (settingsFolder.get().getChildFile ("all-users").getFullPathName(),
                                           settingsFolder.get().getChildFile ("user").getFullPathName());
    }

    // Editors that are locals of the test body are already closed here, so what they save on
    // closing still lands in the private folder.
    void TearDown() override { EditorSettings::setFolderOverride ({}, {}); }

    /** The all-users file, which the editor uses while it can be written. */
    juce::File settingsFile() const { return EditorSettings::files().allUsers; }
    juce::File userSettingsFile() const { return EditorSettings::files().perUser; }

    // Saves before returning, so an editor constructed next finds the value on disk. A failed
    // ASSERT leaves only this function; the calling test goes on.
    void storeScale (double scale, const juce::File& file)
    {
        juce::PropertiesFile settings (file, EditorSettings::options());
        settings.setValue (EditorSettings::sizeRatioKey, scale);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    void storeScale (double scale) { storeScale (scale, settingsFile()); }

    double storedScale() const
    {
        // A new object reads the file from disk instead of values held by the editor. -1.0 stands
        // for a missing key.
        juce::PropertiesFile file (settingsFile(), EditorSettings::options());
        return file.getDoubleValue (EditorSettings::sizeRatioKey, -1.0);
    }
};
} // namespace

TEST_F (EditorFixture, FirstOpenIsHalfSizeAndTheStoredRatioShrinksTheNextOneByARow)
{
    {
        // Half of 2043 is 1021.5, cut to 1021. Closing stores 1021 / 2043 = 0.49976, not 0.5, and
        // 800 times that is 399.8, so the next editor is 399 high.
        VeltoAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1021);
        EXPECT_EQ (editor.getHeight(), 400);
    } // closing the editor saves the pending setting at once

    // The text is one digit shorter than the double in the next check, so it matches whether or
    // not the writer puts out the final 5.
    EXPECT_EQ (settingsFile().loadFileAsString().contains ("0.4997552633285522"), true) << settingsFile().loadFileAsString();
    EXPECT_NEAR (storedScale(), 0.49975526332855225, 1.0e-15);

    VeltoAudioProcessorEditor next (processor);
    EXPECT_EQ (next.getWidth(), 1021);
    EXPECT_EQ (next.getHeight(), 399);
}

TEST_F (EditorFixture, StoredScalesAreAppliedUnchangedEvenOutsideTheLimits)
{
    // 0.1 and 1.5 fall outside the widths 510 to 2043 that resizing allows. Fractions are dropped,
    // not rounded: 1.5 * 2043 = 3064.5 gives 3064.
    const std::tuple<double, int, int> cases[] = { { 1.0, 2043, 800 }, { 0.75, 1532, 600 }, { 0.1, 204, 80 }, { 1.5, 3064, 1200 } };

    for (const auto& [scale, width, height] : cases)
    {
        // Overwrites the scale that the editor of the round before saved when it closed.
        storeScale (scale);
        VeltoAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), width) << scale;
        EXPECT_EQ (editor.getHeight(), height) << scale;
    }
}

TEST_F (EditorFixture, EveryControlKeepsItsReferenceBoundsUnderOneScaleTransform)
{
    VeltoAudioProcessorEditor editor (processor);

    // The bounds are in panel coordinates and must stay the same at every size; only the transform
    // may change.
    const std::pair<juce::Component*, juce::Rectangle<int>> controls[] = {
        { &editor.driveKnob(), EditorLayout::driveKnob },
        { &editor.driveTypeKnob(), EditorLayout::driveTypeKnob },
        { &editor.postGainKnob(), EditorLayout::postGainKnob },
        { &editor.mixKnob(), EditorLayout::mixKnob },
        { &editor.gainReductionMeter(), EditorLayout::meter },
        { &editor.presetSelector(), EditorLayout::presetSelector },
        { &editor.saveButtonControl(), EditorLayout::saveButton },
        { &editor.deleteButtonControl(), EditorLayout::deleteButton },
        { &editor.previousButtonControl(), EditorLayout::previousButton },
        { &editor.nextButtonControl(), EditorLayout::nextButton },
    };

    for (const auto width : { 510, 1021, 1532, 2043 })
    {
        // The height is rounded to keep the panel's aspect, for example 510 * 800 / 2043 = 199.7
        // gives 200. The expected scale comes from the width alone.
        editor.setSize (width, juce::roundToInt (width * 800.0 / 2043.0));
        const auto scale = static_cast<float> (width) / 2043.0f;

        for (const auto& [control, bounds] : controls)
        {
            EXPECT_EQ (control->getBounds(), bounds) << control->getName();
            EXPECT_TRUE (control->getTransform() == juce::AffineTransform::scale (scale)) << control->getName() << " at " << width;
        }

        // Maps the knob through its transform into editor coordinates, to check where it really
        // appears: at width 1021 its left edge of 1432 lands near 715.6.
        const auto shown = editor.getLocalArea (&editor.postGainKnob(), editor.postGainKnob().getLocalBounds().toFloat());
        EXPECT_NEAR (shown.getX(), scale * 1432.0f, 1.0e-3f);
        EXPECT_NEAR (shown.getWidth(), scale * 90.0f, 1.0e-3f);
    }
}

TEST_F (EditorFixture, ConstrainerKeepsTheAspectAndSizeLimits)
{
    VeltoAudioProcessorEditor editor (processor);
    auto* constrainer = editor.getConstrainer();

    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2043.0 / 800.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 510);
    EXPECT_EQ (constrainer->getMinimumHeight(), 200);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2043);
    EXPECT_EQ (constrainer->getMaximumHeight(), 800);
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (EditorFixture, KnobsAreBoundToTheirParametersAndResetOnDoubleClick)
{
    VeltoAudioProcessorEditor editor (processor);

    const std::tuple<juce::Slider*, const char*, double> knobs[] = {
        { &editor.driveKnob(), "predrive", -36.0 },
        { &editor.postGainKnob(), "postgain", 0.0 },
        { &editor.mixKnob(), "mix", 100.0 },
        { &editor.driveTypeKnob(), "drivetype", 1.0 },
    };

    for (const auto& [knob, id, defaultValue] : knobs)
    {
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled()) << id;
        EXPECT_EQ (knob->getDoubleClickReturnValue(), defaultValue) << id;
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);

        // The synchronous notification runs the slider's listeners before setValue returns, so the
        // parameter can be read on the next line without a message loop.
        knob->setValue (knob->getMinimum(), juce::sendNotificationSync);
        EXPECT_EQ (processor.valueTreeState->getRawParameterValue (id)->load(), static_cast<float> (knob->getMinimum())) << id;
    }

    // Compares addresses: both knobs must share one look object, not hold two equal ones.
    EXPECT_EQ (&editor.postGainKnob().getLookAndFeel(), &editor.mixKnob().getLookAndFeel()) << "one look for both small knobs";
    EXPECT_EQ (&editor.postGainKnob().getLookAndFeel(), &editor.smallKnobLook());
}

TEST_F (EditorFixture, PaintsThePanelNotTheRedFallback)
{
    VeltoAudioProcessorEditor editor (processor);
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto corner = snapshot.getPixelAt (5, 5);
    // Only a strong red with little green and blue counts as the fallback, so the test does not
    // depend on the panel's exact colour.
    EXPECT_FALSE (corner.getRed() > 200 && corner.getGreen() < 50 && corner.getBlue() < 50);
}

TEST_F (EditorFixture, AFirstOpenDecodesOnlyWhatItShowsAndAnInstanceAloneNothing)
{
    // The decoded frames are shared by the whole process. Without this, frames left by editors of
    // earlier tests would be counted below.
    LazyFilmStrip::releaseUnused(); // as in a fresh process
    VeltoAudioProcessor instanceWithoutEditor;

    struct Picture
    {
        const char* name;
        const void* data;
        int size, framesShown;
    };

    // At the defaults: drive frame 28, drive type frame 0, post gain frame 37 and mix frame 73
    // (one strip), the meter's rest frame, and the whole panel (8 bands of 100 rows).
    const Picture pictures[] = {
        { "drive", BinaryData::preDriveKnob_png, BinaryData::preDriveKnob_pngSize, 1 },
        { "drive type", BinaryData::driveTypeKnob_png, BinaryData::driveTypeKnob_pngSize, 1 },
        { "small knobs", BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize, 2 },
        { "meter", BinaryData::meterStrip_png, BinaryData::meterStrip_pngSize, 1 },
        { "panel", BinaryData::background_png, BinaryData::background_pngSize, 8 },
    };

    for (const auto& picture : pictures)
        EXPECT_EQ (LazyFilmStrip::forPicture (picture.data, picture.size)->decodedFrameCount(), 0)
            << picture.name << " was decoded without an editor";

    {
        VeltoAudioProcessorEditor editor (processor);
        // A snapshot paints the whole editor without a window, and so asks for every frame visible
        // at the default values.
        editor.createComponentSnapshot (editor.getLocalBounds());

        for (const auto& picture : pictures)
            EXPECT_EQ (LazyFilmStrip::forPicture (picture.data, picture.size)->decodedFrameCount(), picture.framesShown)
                << picture.name;
    }

    LazyFilmStrip::releaseUnused();
}

TEST_F (EditorFixture, OpeningAndClosingTheEditorManyTimesLeaksNothing)
{
    auto cycle = [this]
    {
        // Created through the processor, as a host does; the caller owns the returned editor, so
        // the unique_ptr closes it at the end of each cycle.
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        editor->createComponentSnapshot ({ 0, 0, 100, 50 });
    };

    // Lets caches and other one-time allocations happen before the baseline is taken.
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        cycle();

    // Counts the bytes in use in the process's malloc heap, not only those of the editor.
    const auto before = mallinfo2().uordblks;
    for (int round = 0; round < 20; ++round)
        cycle();
    const auto after = mallinfo2().uordblks;

    // 64 KiB over 20 rounds tolerates about 3.2 KB per round. The allowance is added to the
    // unsigned baseline because a subtraction would wrap if memory had shrunk.
    EXPECT_LT (after, before + 64 * 1024) << "bytes still allocated grew by " << (after - before);
}

TEST_F (EditorFixture, ADamagedSettingsFileGivesTheDefaultSize)
{
    for (const auto* stored : { "nan", "inf", "-1", "0", "1e300" })
    {
        // Stored as the text itself: JUCE's own conversion of a NaN number to text is undefined.
        juce::PropertiesFile file (settingsFile(), EditorSettings::options());
        file.setValue (EditorSettings::sizeRatioKey, stored);
        // Must reach the disk before the editor opens. It also leaves this object nothing to write
        // when it is destroyed, after the editor.
        ASSERT_TRUE (file.saveIfNeeded());

        VeltoAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1021) << stored;
        EXPECT_EQ (editor.getHeight(), 400) << stored;
    }

    // Bytes that are not text at all are set aside like a missing file.
    const unsigned char garbage[] = { 0x3c, 0xff, 0xfe, 0x00, 0xc3, 0x28, 0xe2, 0x82 };
    // Written only once the loop's editors have closed, as their saving would replace these bytes.
    ASSERT_TRUE (settingsFile().replaceWithData (garbage, sizeof (garbage)));
    VeltoAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 1021);
}

TEST_F (EditorFixture, DamagedSettingsFilesAreSetAsideWhicheverOfTheTwoTheyAre)
{
    // Seeds of the settings fuzzer: JUCE's reader crashes on the first and never ends on the
    // second; the third is a good file.
    const std::tuple<const char*, bool, int> seeds[] = { { "element-after-text.settings", true, 1021 },
                                                         { "looping-declaration.settings", true, 1021 },
                                                         { "large.settings", false, 1790 } };
    const juce::File seedFolder (korva::testing::sourcePath ("fuzz/corpus/settings"));

    for (const auto& [seed, damaged, widthFromAllUsersFile] : seeds)
    {
        for (const auto& place : { userSettingsFile(), settingsFile() })
        {
            SCOPED_TRACE (juce::String (seed) + " in " + place.getFullPathName());
            // Both files go, so each of the six runs starts with exactly one file, the seed in the
            // place under test.
            settingsFile().deleteFile();
            userSettingsFile().deleteFile();
            ASSERT_TRUE (place.getParentDirectory().createDirectory());
            const auto content = preset_testing::fileBytes (seedFolder.getChildFile (seed));
            ASSERT_TRUE (place.replaceWithData (content.getData(), content.getSize()));

            const VeltoAudioProcessorEditor editor (processor);

            // The user's own file is read only when the shared one cannot be written.
            EXPECT_EQ (editor.getWidth(), place == settingsFile() ? widthFromAllUsersFile : 1021);

            // Set aside (the shared file is written anew at once, to learn whether it can be).
            if (damaged)
            {
                // Compares contents, not existence, because a discarded shared file is there again
                // with new contents.
                EXPECT_NE (preset_testing::fileBytes (place), content);
            }
        }
    }
}

TEST_F (EditorFixture, AUserWithoutAScaleOfTheirOwnGetsTheAllUsersScale)
{
    storeScale (0.75);
    // Declared outside the scope so that the editor outlives the write limit. It picks its file
    // while constructed under the limit, and can save once the limit is gone.
    std::unique_ptr<VeltoAudioProcessorEditor> editor;

    {
        // The all-users file cannot be written (as for any user but root): the per-user
        // file is used, and it falls back to the all-users file for what it lacks.
        const preset_testing::ScopedFileSizeLimit readOnly (0);
        // Without an active limit the shared file would be writable and the per-user path would
        // not be tested.
        ASSERT_TRUE (readOnly.isActive());
        editor = std::make_unique<VeltoAudioProcessorEditor> (processor);
    }

    EXPECT_EQ (editor->getWidth(), 1532);
    EXPECT_EQ (editor->getHeight(), 600);

    // Closing saves the ratio of the whole-pixel width, 1532 / 2043 = 0.74988, not the 0.75 that
    // was read.
    editor.reset();
    EXPECT_NEAR (juce::PropertiesFile (userSettingsFile(), EditorSettings::options()).getDoubleValue (EditorSettings::sizeRatioKey),
                 1532.0 / 2043.0, 1.0e-6)
        << "the scale goes into the user's own file";

    // The user's own scale comes first.
    storeScale (0.25, userSettingsFile());

    {
        const preset_testing::ScopedFileSizeLimit readOnly (0);
        editor = std::make_unique<VeltoAudioProcessorEditor> (processor);
    }

    // 0.25 * 2043 = 510.75, cut to 510; the shared 0.75 would have given 1532.
    EXPECT_EQ (editor->getWidth(), 510);
}
