/*
 * Runs the render command mostly on one file at a time and holds each result against a reference
 * reached another way: the processor driven directly, the same render in another format, or the
 * folder's contents before the run. Files pass through the fixture's folder, and names in the
 * arguments are relative to it. The test of forms and formats calls parseRenderOptions directly
 * and renders nothing. Tables of cases carry the error texts and option combinations, so a new
 * rule usually needs only a new row.
 */
#include "RenderTestFixture.h"

#include <tools/render/AudioInput.h>
#include <tools/render/RenderOptions.h>

namespace
{
using RenderCommandTest = RenderCommandFixture;
} // namespace

TEST_F (RenderCommandTest, RoundTripMatchesTheProcessorBlockByBlock)
{
    const auto input = writeTone ("in.wav", 44100.0, 5000);
    // The block size must match the 300 used with the processor below, as the comparison is made
    // block by block. Saving 32-bit floats lets the samples be compared exactly.
    const auto result = run ({ "in.wav", "out.wav", "--bits", "32", "--block", "300", "--drivetype", "5", "--predrive", "-20" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("largest compressor gain reduction"), std::string::npos);

    double sampleRate = 0.0;
    const auto output = readWav ("out.wav", sampleRate);
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), 5000);
    EXPECT_EQ (sampleRate, 44100.0);

    VeltoAudioProcessor processor (documents);
    juce::AudioProcessor::BusesLayout layout;
    // The stereo layout has to be in place before prepareToPlay, which sets the processor up for
    // the buses it finds.
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setNonRealtime (true); // as the renderer runs it: no fade-in
    // Parameters are set on a scale from 0 to 1. Drive types run from 1 to 6, so type 5 is (5 - 1)
    // / 5 = 0.8.
    processor.valueTreeState->getParameter ("drivetype")->setValueNotifyingHost (0.8f);
    // The range is -48 to -15, 33 wide, so -20 becomes 28 / 33, about 0.85.
    processor.valueTreeState->getParameter ("predrive")->setValueNotifyingHost ((-20.0f + 48.0f) / 33.0f);
    processor.prepareToPlay (44100.0, 300);

    // Starts as a copy of the input and is processed in place, so after the loop it holds the
    // expected output.
    juce::AudioBuffer<float> expected (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < 5000; start += 300)
    {
        // This buffer only refers to a stretch of expected and owns no samples, so processBlock
        // writes straight into it. 5000 is 16 blocks of 300 and a rest of 200, which is why the
        // last block, from 4800, is shorter.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, std::min (300, 5000 - start));
        processor.processBlock (block, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST_F (RenderCommandTest, DemoRendersWithoutInput)
{
    const auto result = run ({ "--demo", "demo.wav", "--bits", "16" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("built-in demo"), std::string::npos);

    double sampleRate = 0.0;
    const auto output = readWav ("demo.wav", sampleRate);
    EXPECT_EQ (output.getNumChannels(), 2);
    // Measured against the file's own rate, so the test does not depend on which rate the demo
    // uses.
    EXPECT_GT (output.getNumSamples(), static_cast<int> (sampleRate * 3.0)) << "a few seconds of audio";
    // Length alone would accept a silent file; this asks for a level above about -40 dB.
    EXPECT_GT (output.getRMSLevel (0, 0, output.getNumSamples()), 0.01f);
}

TEST_F (RenderCommandTest, BadInputGetsAOneLineErrorAndLeavesNoFileBehind)
{
    writeTone ("in.wav", 48000.0, 1000);
    folder.getChildFile ("noise.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("bad.state").replaceWithText ("neither a state");
    folder.getChildFile ("taken.wav").replaceWithText ("an earlier render");
    folder.getChildFile ("a folder.wav").createDirectory();
    // Taken after all the fixtures are written, so any difference later comes from a run. Since
    // every case must leave the folder as it was, the cases do not depend on their order.
    const auto filesBefore = filesInFolder();

    struct ErrorCase
    {
        juce::StringArray arguments;
        const char* expectedText;
    };

    // Some rows settle more than their text. "./in.wav" shows that files are compared by resolved
    // path, not by spelling. "-10" after --predrive is taken as a value although it starts with a
    // dash. With --preset and --state together the conflict is told before the unusable state file
    // is.
    const ErrorCase cases[] = {
        { { "missing.wav", "out.wav" }, "no such file" },
        { { "noise.wav", "out.wav" }, "not a readable" },
        { { "in.wav", "in.wav" }, "is an input of this run" },
        { { "in.wav", "./in.wav" }, "is an input of this run" },
        { { "--frobnicate", "in.wav", "out.wav" }, "unknown option '--frobnicate'" },
        { { "--mix", "101", "in.wav", "out.wav" }, "--mix must be a number from 0 to 100" },
        { { "--predrive", "-10", "in.wav", "out.wav" }, "from -48 to -15" },
        { { "--drivetype", "seven", "in.wav", "out.wav" }, "--drivetype must be a number from 1 to 6" },
        { { "--block", "0", "in.wav", "out.wav" }, "--block must be a whole number" },
        { { "--power", "maybe", "in.wav", "out.wav" }, "--power must be on or off" },
        { { "--state", "bad.state", "in.wav", "out.wav" }, "not a valid KORVA state" },
        { { "--state", "absent.state", "in.wav", "out.wav" }, "cannot read state file" },
        { { "in.wav", "no/such/folder/out.wav" }, "cannot write output" },
        { { "in.wav" }, "expected an input file and an output file" },
        { { "--mix" }, "--mix needs a value" },
        { { "in.wav", "taken.wav" }, "it exists (--overwrite replaces it)" },
        { { "in.wav", "a folder.wav", "--overwrite" }, "it is a folder" },
        { { "--oversample", "3", "in.wav", "out.wav" }, "--oversample must be 1, 2, 4 or 8 (got '3')" },
        { { "--output-format", "mp3", "in.wav", "out.wav" }, "--output-format must be wav, flac, aiff, caf or w64" },
        { { "--output-format", "flac", "--bits", "32", "in.wav", "out" }, "FLAC holds 16 or 24 bits" },
        { { "--bits", "32", "in.wav", "out.flac" }, "FLAC holds 16 or 24 bits" },
        { { "--output-format", "wav", "in.wav", "out.flac" }, "does not match the output file's extension '.flac'" },
        { { "--preset", "Default", "--state", "bad.state", "in.wav", "out.wav" }, "--preset and --state both" },
        { { "--preset", " ", "in.wav", "out.wav" }, "--preset needs a preset name" },
        { { "--demo", "--out-dir", "rendered" }, "--demo writes one file" },
        { { "--out-dir", "rendered" }, "--out-dir needs at least one input file" },
        { { "in.wav", "noise.wav", "out.wav" }, "several input files need --out-dir" },
        { { "--list-presets", "in.wav" }, "--list-presets takes no files" },
        { { "--install-factory-presets", "in.wav" }, "--install-factory-presets takes no files" },
        { { "--install-factory-presets", "--list-presets" }, "one at a time" },
        { { "--out-dir", ".", "in.wav" }, "is an input of this run" },
        { { "--out-dir", "in.wav", "noise.wav" }, "cannot create the output folder" },
    };

    for (const auto& errorCase : cases)
    {
        const auto result = run (errorCase.arguments);
        SCOPED_TRACE (errorCase.arguments.joinIntoString (" "));
        // Any failing status will do here, as the table mixes mistakes in the options with files
        // that cannot be used.
        EXPECT_NE (result.exitCode, 0);
        EXPECT_NE (result.err.find (errorCase.expectedText), std::string::npos) << result.err;
        // Counting line ends checks both that the message is one line and that it is finished with
        // one.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << "one line";
        EXPECT_EQ (filesInFolder(), filesBefore) << "nothing written, no temporary file left";
    }
}

TEST_F (RenderCommandTest, AStateFileIsLoadedBeforeTheParameterOptions)
{
    writeTone ("in.wav", 48000.0, 4800);

    VeltoAudioProcessor source;
    source.valueTreeState->getParameter ("mix")->setValueNotifyingHost (0.0f);
    // The parameter tree takes over a parameter's new value only later, on a timer or in
    // copyState. Setting the property as well makes sure that the saved state holds the 0.
    source.valueTreeState->state.getChildWithProperty ("id", "mix").setProperty ("value", 0.0f, nullptr);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    folder.getChildFile ("dry.state").replaceWithData (state.getData(), state.getSize());

    ASSERT_EQ (run ({ "--state", "dry.state", "--bits", "32", "in.wav", "dry.wav" }).exitCode, 0);
    // If the state were loaded after the options, its mix of 0 would replace the 100 and this file
    // would come out dry too.
    ASSERT_EQ (run ({ "--state", "dry.state", "--mix", "100", "--bits", "32", "in.wav", "wet.wav" }).exitCode, 0);

    double sampleRate = 0.0;
    const auto input = readWav ("in.wav", sampleRate);
    const auto dry = readWav ("dry.wav", sampleRate);
    const auto wet = readWav ("wet.wav", sampleRate);

    // With the state's mix of 0 the end of the file (after the fade-in) is the input itself.
    EXPECT_EQ (dry.getSample (0, 4700), input.getSample (0, 4700));
    EXPECT_NE (wet.getSample (0, 4700), input.getSample (0, 4700));
}

TEST_F (RenderCommandTest, TheOptionsChooseTheFormsAndFormats)
{
    // One command line and what the parser must make of it; inputs counts the input files and
    // leaves out the output name.
    struct ParseCase
    {
        juce::StringArray arguments;
        size_t inputs;
        bool batch;
        OutputFormat format;
        int oversampling;
    };

    // An extension that names a format chooses it, whatever its case. --output-format decides in a
    // batch, and also for a name like out.raw, whose extension stands for no format and so cannot
    // contradict it. The demo has no input file, hence 0.
    const ParseCase cases[] = {
        { { "in.wav", "out.wav" }, 1, false, OutputFormat::wav, 1 },
        { { "in.wav", "out.flac" }, 1, false, OutputFormat::flac, 1 },
        { { "in.wav", "out.FLAC", "--bits", "16" }, 1, false, OutputFormat::flac, 1 },
        { { "in.wav", "out.raw" }, 1, false, OutputFormat::wav, 1 }, // any other name stays WAV, as before
        { { "in.wav", "out.aif" }, 1, false, OutputFormat::aiff, 1 },
        { { "in.wav", "out.AIFF" }, 1, false, OutputFormat::aiff, 1 },
        { { "in.wav", "out.caf", "--bits", "32" }, 1, false, OutputFormat::caf, 1 },
        { { "--out-dir", "rendered", "--output-format", "w64", "a.wav" }, 1, true, OutputFormat::w64, 1 },
        { { "--output-format", "flac", "in.wav", "out.raw" }, 1, false, OutputFormat::flac, 1 },
        { { "--oversample", "8", "in.wav", "out.wav" }, 1, false, OutputFormat::wav, 8 },
        { { "--out-dir", "rendered", "a.wav", "b.aiff", "c.flac" }, 3, true, OutputFormat::wav, 1 },
        { { "--out-dir", "rendered", "--output-format", "flac", "--oversample", "2", "a.wav" }, 1, true, OutputFormat::flac, 2 },
        { { "--demo", "demo.flac", "--oversample", "4" }, 0, false, OutputFormat::flac, 4 },
    };

    for (const auto& parseCase : cases)
    {
        SCOPED_TRACE (parseCase.arguments.joinIntoString (" "));
        // None of these files exist: parsing must succeed without opening the inputs.
        const auto parsed = parseRenderOptions (parseCase.arguments, folder);
        ASSERT_TRUE (parsed.ok()) << parsed.error;
        EXPECT_EQ (parsed.options.inputs.size(), parseCase.inputs);
        EXPECT_EQ (parsed.options.isBatch(), parseCase.batch);
        EXPECT_EQ (parsed.options.format, parseCase.format);
        EXPECT_EQ (parsed.options.oversampling, parseCase.oversampling);
    }
}

TEST_F (RenderCommandTest, AnExistingOutputIsReplacedOnlyWithOverwrite)
{
    writeTone ("in.wav", 48000.0, 2000);
    // Plain text in place of audio shows at once whether the refused run touched the file, and the
    // sample count afterwards shows that the allowed one replaced it.
    folder.getChildFile ("out.wav").replaceWithText ("an earlier render");

    const auto refused = run ({ "in.wav", "out.wav" });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), "an earlier render");

    const auto replaced = run ({ "in.wav", "out.wav", "--overwrite" });
    ASSERT_EQ (replaced.exitCode, 0) << replaced.err;
    double sampleRate = 0.0;
    EXPECT_EQ (readWav ("out.wav", sampleRate).getNumSamples(), 2000);
}

TEST_F (RenderCommandTest, FlacOutputHoldsTheSameSamplesAsWav)
{
    writeTone ("in.wav", 44100.0, 6000);

    for (const auto bits : { "16", "24" })
    {
        SCOPED_TRACE (bits);
        const auto flacName = juce::String ("out") + bits + ".flac", wavName = juce::String ("out") + bits + ".wav";
        // Both renders get the same depth and drive type, so the container is the only difference
        // between them.
        ASSERT_EQ (run ({ "in.wav", flacName, "--bits", bits, "--drivetype", "4" }).exitCode, 0);
        const auto wavRun = run ({ "in.wav", wavName, "--bits", bits, "--drivetype", "4" });
        ASSERT_EQ (wavRun.exitCode, 0);

        double flacRate = 0.0, wavRate = 0.0;
        int flacBits = 0;
        const auto flac = readAudio (flacName, flacRate, &flacBits);
        const auto wav = readAudio (wavName, wavRate);
        EXPECT_TRUE (juce::FlacAudioFormat().canHandleFile (folder.getChildFile (flacName)));
        // canHandleFile goes by the file's extension, so the marker that opens every FLAC stream
        // is checked as well; a WAV under a .flac name would fail here.
        EXPECT_EQ (folder.getChildFile (flacName).loadFileAsString().substring (0, 4), "fLaC");
        EXPECT_EQ (flacBits, juce::String (bits).getIntValue());
        EXPECT_EQ (flacRate, 44100.0);
        ASSERT_EQ (flac.getNumSamples(), 6000);
        ASSERT_EQ (flac.getNumChannels(), 2);
        // No tolerance is needed: FLAC is lossless, and both files must hold the same whole-number
        // samples.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 6000; ++i)
                ASSERT_EQ (flac.getSample (c, i), wav.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}

TEST_F (RenderCommandTest, JsonModeWritesOneObjectAndNoTextOnStandardOutput)
{
    writeTone ("in.wav", 48000.0, 4800);
    const auto result = run ({ "in.wav", "out.flac", "--json", "--oversample", "2" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // The final line end is trimmed first, so that it cannot count as an extra empty line.
    const auto lines = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
    ASSERT_EQ (lines.size(), 1) << result.out;
    const auto report = juce::JSON::parse (lines[0]);
    ASSERT_TRUE (report.isObject()) << result.out;
    EXPECT_TRUE (static_cast<bool> (report["ok"]));
    EXPECT_EQ (report["output"].toString(), folder.getChildFile ("out.flac").getFullPathName());
    EXPECT_EQ (static_cast<int> (report["channels"]), 2);
    // This is the file's rate; twofold oversampling works at 96000 Hz inside but must not show
    // here.
    EXPECT_EQ (static_cast<double> (report["sampleRate"]), 48000.0);
    // 4800 samples at 48000 Hz last 0.1 seconds.
    EXPECT_DOUBLE_EQ (static_cast<double> (report["seconds"]), 0.1);
    // A peak of 0.5 is 20 * log10 (0.5), about -6.02 dB.
    EXPECT_NEAR (static_cast<double> (report["inputPeakDb"]), -6.02, 0.01);
    EXPECT_EQ (report["format"].toString(), "flac");
    EXPECT_EQ (static_cast<int> (report["oversampling"]), 2);
    // No preset was asked for, so the report has no value for it; a missing property also reads as
    // void.
    EXPECT_TRUE (report["preset"].isVoid());

    const auto failed = run ({ "missing.wav", "out2.wav", "--json" });
    EXPECT_EQ (failed.exitCode, 1);
    const auto failure = juce::JSON::parse (juce::String (failed.out).trim());
    EXPECT_FALSE (static_cast<bool> (failure["ok"]));
    EXPECT_TRUE (failure["error"].toString().contains ("no such file"));
    EXPECT_NE (failed.err.find ("no such file"), std::string::npos) << "the error is also told to people";
}

TEST_F (RenderCommandTest, AiffCafAndW64OutputsHoldTheSameSamplesAsWav)
{
    writeTone ("in.wav", 44100.0, 3000);

    // Read back through the renderer's own reader (JUCE reads neither CAF nor W64).
    const auto readBack = [this] (const juce::String& name)
    {
        AudioInput input (folder.getChildFile (name).createInputStream());
        // There is room for 4000 samples though the files should hold 3000, so a render that came
        // out too long is noticed instead of being cut to the expected length.
        juce::AudioBuffer<float> samples (input.numChannels(), 4000);
        // read fills the buffer and returns the number of samples it got, and only then does
        // setSize shrink the buffer to that number. The last argument keeps the samples just read.
        samples.setSize (input.numChannels(), input.read (samples, 4000), true);
        return std::pair { samples, input.formatName() };
    };

    for (const auto bits : { 16, 24, 32 })
    {
        const auto wavName = "out" + juce::String (bits) + ".wav";
        ASSERT_EQ (run ({ "in.wav", wavName, "--bits", juce::String (bits), "--drivetype", "6" }).exitCode, 0);
        // The WAV goes through the same reader as the other formats, so a difference between two
        // readers cannot pass for a difference between the files.
        const auto wav = readBack (wavName).first;
        // JUCE's WAV writer scales by 2^(bits-1), libsndfile by 2^(bits-1) - 1: one step apart at most.
        const auto step = bits == 32 ? 0.0f : 1.0f / static_cast<float> (1 << (bits - 1));

        for (const auto* extension : { ".aiff", ".caf", ".w64" })
        {
            SCOPED_TRACE (juce::String (bits) + " bits, " + extension);
            const auto name = "out" + juce::String (bits) + extension;
            // The format is not named here: the output's extension alone has to choose it.
            const auto result = run ({ "in.wav", name, "--bits", juce::String (bits), "--drivetype", "6", "--json" });
            ASSERT_EQ (result.exitCode, 0) << result.err;
            EXPECT_EQ (juce::JSON::parse (juce::String (result.out))["format"].toString(), juce::String (extension).substring (1));

            const auto [output, formatName] = readBack (name);
            // The reader must recognise the depth and the container from the file: "16-bit AIFF"
            // for out16.aiff, "32-bit float CAF" for out32.caf.
            EXPECT_EQ (formatName, (bits == 32 ? juce::String ("32-bit float ") : juce::String (bits) + "-bit ")
                                       + juce::String (extension).substring (1).toUpperCase());
            ASSERT_EQ (output.getNumChannels(), 2);
            ASSERT_EQ (output.getNumSamples(), 3000);
            // At 16 bits the samples may differ by 1 / 32768, at 24 bits by 1 / 8388608. At 32
            // bits the step is 0, so the floats must be equal.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 3000; ++i)
                    ASSERT_NEAR (output.getSample (c, i), wav.getSample (c, i), step) << "channel " << c << ", sample " << i;
        }
    }
}
