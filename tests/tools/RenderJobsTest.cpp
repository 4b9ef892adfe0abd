/*
 * Checks that the number of parallel jobs changes neither the rendered bytes nor the order of the
 * reports, and that an interrupted batch can be completed by giving the same command again. The
 * first test renders one set of inputs twice through run, into two folders, and compares them. The
 * second needs a real process to send a signal to: it waits for the first finished file,
 * interrupts the batch, checks what is left and then repeats the command.
 */
#include "RenderProcess.h"
#include "RenderTestFixture.h"

#include <csignal>
#include <thread>

namespace
{
using RenderJobsTest = RenderCommandFixture;
} // namespace

TEST_F (RenderJobsTest, ParallelBatchesWriteTheSameBytesAndReportInOrder)
{
    juce::StringArray inputs;
    for (int i = 0; i < 6; ++i)
    {
        // Lengths that finish out of order when rendered side by side.
        const auto name = "in" + juce::String (i) + ".wav";
        // The first input has 2000 + 5 * 3000 = 17000 frames and the last only 2000, so later
        // inputs tend to finish before earlier ones.
        writeSignal (name, 48000.0, 2, 2000 + (5 - i) * 3000, [i] (int channel, int n) { return 0.3f * static_cast<float> (std::sin (0.01 * (i + 1) * n + channel)); });
        inputs.add (name);
    }
    folder.getChildFile ("broken.wav").replaceWithText ("this is not audio");
    // Placed in the middle, between in2.wav and in3.wav, so that the test also shows the batch
    // going on after a failure and reporting it in its turn.
    inputs.insert (3, "broken.wav");

    const auto batch = [&] (const char* jobs, const char* outFolder)
    {
        juce::StringArray arguments { "--json", "--jobs", jobs, "--out-dir", outFolder, "--drivetype", "4", "--predrive", "-20" };
        arguments.addArray (inputs);
        return run (arguments);
    };
    const auto one = batch ("1", "one"), three = batch ("3", "three");

    EXPECT_EQ (one.exitCode, 1);
    EXPECT_EQ (three.exitCode, 1);
    const auto oneLines = linesOf (one.out), threeLines = linesOf (three.out);
    ASSERT_EQ (threeLines.size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
    {
        const auto report = juce::JSON::parse (threeLines[i]);
        EXPECT_TRUE (report["input"].toString().endsWith (inputs[i])) << "in the inputs' order: " << threeLines[i];
        // The reports name the output folder, so that part is made equal first; everything else
        // must match exactly.
        EXPECT_EQ (threeLines[i].replace ("/three/", "/one/"), oneLines[i]);
    }

    for (const auto& input : inputs)
    {
        if (input == "broken.wav")
            continue;
        juce::MemoryBlock a, b;
        ASSERT_TRUE (folder.getChildFile ("one/" + input).loadFileAsData (a));
        ASSERT_TRUE (folder.getChildFile ("three/" + input).loadFileAsData (b));
        EXPECT_TRUE (a == b) << input << " differs between --jobs 1 and --jobs 3";
    }
}

TEST_F (RenderJobsTest, AnInterruptedBatchLeavesWholeFilesAndTheSameCommandRendersTheRest)
{
    if (! renderProgramStarts (folder))
        GTEST_SKIP() << "korva-render cannot be started from here (an emulated build)";

    // Files long enough (oversampled 8x) that the stop comes while some are still to render.
    std::vector<std::string> arguments { "--out-dir", "out", "--oversample", "8", "--jobs", "2" };
    for (int i = 0; i < 8; ++i)
    {
        const auto name = "in" + juce::String (i) + ".wav";
        writeSignal (name, 48000.0, 2, 48000 * 4, [] (int channel, int n) { return 0.3f * static_cast<float> (std::sin (0.01 * n + channel)); });
        arguments.push_back (name.toStdString());
    }

    const auto out = folder.getChildFile ("out");
    const auto process = startRenderProcess (folder, arguments);
    // A pid of 0 must end the test here, because kill would then signal the test's own process
    // group.
    ASSERT_NE (process.pid, 0);
    // As soon as the first file is complete: the others are under way or waiting.
    for (int i = 0; i < 3000 && out.getNumberOfChildFiles (juce::File::findFiles, "in*.wav") == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ::kill (process.pid, SIGINT);
    const auto stopped = finishRenderProcess (process);

    // 128 plus the signal number is the shells' convention, which makes 130 for SIGINT.
    EXPECT_EQ (stopped.exitCode, 128 + SIGINT) << stopped.err;
    // Listed without a pattern, so that a leftover temporary file turns up in the loop below.
    const auto done = out.findChildFiles (juce::File::findFiles, false);
    EXPECT_LT (done.size(), 8) << "stopped before the end";
    for (const auto& file : done)
    {
        EXPECT_TRUE (file.getFileName().matchesWildcard ("in?.wav", false)) << "no temporary file: " << file.getFileName();
        double rate = 0.0;
        EXPECT_EQ (readAudio ("out/" + file.getFileName(), rate).getNumSamples(), 48000 * 4) << file.getFileName() << " is whole";
    }
    EXPECT_NE (stopped.err.find ("stopped (interrupted): " + std::to_string (done.size()) + " of 8 files rendered"), std::string::npos) << stopped.err;
    EXPECT_EQ (linesOf (stopped.out).size(), static_cast<int> (done.size()) + 1) << "a line for each file done, and the total: " << stopped.out;

    // Again: what is there is kept and said so, the rest is rendered.
    const auto rest = runRenderProcess (folder, arguments);
    // The arguments hold no --overwrite, so each file already there is reported in one error line
    // and makes the exit code 1. With three files done, the second run gives three such lines and
    // renders the other five.
    EXPECT_EQ (rest.exitCode, done.isEmpty() ? 0 : 1) << rest.err;
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), 8);
    EXPECT_EQ (linesOf (rest.err).size(), done.size()) << rest.err;
}
