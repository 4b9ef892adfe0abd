#include <plugin/PluginProcessor.h>
#include <tools/render/RenderCommand.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <sstream>

namespace
{
struct RenderRun
{
    int exitCode;
    std::string out, err;
};

class RenderCommandTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName, documentsName;
    juce::File folder, documents; // the working folder, and the documents folder with the presets

    void SetUp() override
    {
        folder = folderName.getFile();
        documents = documentsName.getFile();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (documents.createDirectory());
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        documents.deleteRecursively();
    }

    RenderRun run (const juce::StringArray& arguments)
    {
        std::ostringstream out, err;
        const auto code = runRenderCommand (arguments, folder, documents, out, err);
        return { code, out.str(), err.str() };
    }

    /** Writes a short test tone as a 32-bit float WAV and returns its samples. */
    juce::AudioBuffer<float> writeTone (const juce::String& name, double sampleRate, int numSamples)
    {
        juce::AudioBuffer<float> tone (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            tone.setSample (0, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
            tone.setSample (1, i, 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 97.0 * t)));
        }

        auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile (name));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, numSamples);
        return tone;
    }

    juce::AudioBuffer<float> readWav (const juce::String& name, double& sampleRate)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (folder.getChildFile (name)), true));
        if (reader == nullptr)
            return {};
        sampleRate = reader->sampleRate;
        juce::AudioBuffer<float> samples (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        return samples;
    }

    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }
};
} // namespace

TEST_F (RenderCommandTest, RoundTripMatchesTheProcessorBlockByBlock)
{
    const auto input = writeTone ("in.wav", 44100.0, 5000);
    const auto result = run ({ "in.wav", "out.wav", "--bits", "32", "--block", "300", "--drivetype", "5", "--predrive", "-20" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("largest compressor gain reduction"), std::string::npos);

    double sampleRate = 0.0;
    const auto output = readWav ("out.wav", sampleRate);
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), 5000);
    EXPECT_EQ (sampleRate, 44100.0);

    VeltoAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.valueTreeState->getParameter ("drivetype")->setValueNotifyingHost (0.8f);
    processor.valueTreeState->getParameter ("predrive")->setValueNotifyingHost ((-20.0f + 48.0f) / 33.0f);
    processor.prepareToPlay (44100.0, 300);

    juce::AudioBuffer<float> expected (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < 5000; start += 300)
    {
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
    EXPECT_GT (output.getNumSamples(), static_cast<int> (sampleRate * 3.0)) << "a few seconds of audio";
    EXPECT_GT (output.getRMSLevel (0, 0, output.getNumSamples()), 0.01f);
}

TEST_F (RenderCommandTest, BadInputGetsAOneLineErrorAndLeavesNoFileBehind)
{
    writeTone ("in.wav", 48000.0, 1000);
    folder.getChildFile ("noise.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("bad.state").replaceWithText ("neither a state");
    const auto filesBefore = filesInFolder() ;

    struct ErrorCase
    {
        juce::StringArray arguments;
        const char* expectedText;
    };

    const ErrorCase cases[] = {
        { { "missing.wav", "out.wav" }, "no such file" },
        { { "noise.wav", "out.wav" }, "not a readable" },
        { { "in.wav", "in.wav" }, "must not be the input" },
        { { "in.wav", "./in.wav" }, "must not be the input" },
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
    };

    for (const auto& errorCase : cases)
    {
        const auto result = run (errorCase.arguments);
        SCOPED_TRACE (errorCase.arguments.joinIntoString (" "));
        EXPECT_NE (result.exitCode, 0);
        EXPECT_NE (result.err.find (errorCase.expectedText), std::string::npos) << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << "one line";
        EXPECT_EQ (filesInFolder(), filesBefore) << "nothing written, no temporary file left";
    }
}

TEST_F (RenderCommandTest, AStateFileIsLoadedBeforeTheParameterOptions)
{
    writeTone ("in.wav", 48000.0, 4800);

    VeltoAudioProcessor source;
    source.valueTreeState->getParameter ("mix")->setValueNotifyingHost (0.0f);
    source.valueTreeState->state.getChildWithProperty ("id", "mix").setProperty ("value", 0.0f, nullptr);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    folder.getChildFile ("dry.state").replaceWithData (state.getData(), state.getSize());

    ASSERT_EQ (run ({ "--state", "dry.state", "--bits", "32", "in.wav", "dry.wav" }).exitCode, 0);
    ASSERT_EQ (run ({ "--state", "dry.state", "--mix", "100", "--bits", "32", "in.wav", "wet.wav" }).exitCode, 0);

    double sampleRate = 0.0;
    const auto input = readWav ("in.wav", sampleRate);
    const auto dry = readWav ("dry.wav", sampleRate);
    const auto wet = readWav ("wet.wav", sampleRate);

    // With the state's mix of 0 the end of the file (after the fade-in) is the input itself.
    EXPECT_EQ (dry.getSample (0, 4700), input.getSample (0, 4700));
    EXPECT_NE (wet.getSample (0, 4700), input.getSample (0, 4700));
}
