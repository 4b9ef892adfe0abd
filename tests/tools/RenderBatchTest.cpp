/*
 * Renders several inputs in one run and checks what a caller can observe: the exit status, the
 * report and error lines, and the files left in the output folder. The tests write inputs into the
 * fixture's folder, name them relative to it and then read the results back. An exit status of 1
 * goes with files that failed or were refused one by one, 2 with a run turned down as a whole. The
 * last test starts the built program as a process of its own, the others go through the fixture's
 * run.
 */
#include "RenderProcess.h"
#include "RenderTestFixture.h"

#include <string>

namespace
{
using namespace std::string_literals;
using RenderBatchTest = RenderCommandFixture;

} // namespace

TEST_F (RenderBatchTest, OneUnreadableFileFailsAloneAndTheExitStatusSaysSo)
{
    const auto first = writeTone ("first.wav", 48000.0, 3000);
    folder.getChildFile ("broken.wav").replaceWithText ("this is not audio");
    // Only a name's last extension belongs to the format, so this one must come out whole as
    // last.aiff.wav. Its rate differs from the first file's, so the report also shows that each
    // file keeps its own.
    writeTone ("last.aiff.wav", 44100.0, 2000);

    // With 32 bits the samples are stored as floats, so no rounding to whole steps spoils the
    // exact comparison at the end.
    const auto result = run ({ "--out-dir", "rendered", "first.wav", "broken.wav", "last.aiff.wav", "--bits", "32", "--mix", "0" });
    EXPECT_EQ (result.exitCode, 1);

    const auto rendered = folder.getChildFile ("rendered");
    EXPECT_TRUE (rendered.getChildFile ("first.wav").existsAsFile());
    EXPECT_TRUE (rendered.getChildFile ("last.aiff.wav").existsAsFile()) << "the file after the failure still renders";
    EXPECT_FALSE (rendered.getChildFile ("broken.wav").exists());
    EXPECT_EQ (rendered.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no temporary file left behind";

    const auto errors = linesOf (result.err);
    ASSERT_EQ (errors.size(), 1) << result.err;
    EXPECT_TRUE (errors[0].contains ("broken.wav") && errors[0].contains ("not a readable")) << errors[0];

    const auto report = linesOf (result.out);
    // Two render lines and the summary make three: the broken file is told on the error stream and
    // counted in the summary, but has no line here.
    ASSERT_EQ (report.size(), 3) << result.out;
    EXPECT_TRUE (report[0].startsWith ("first.wav -> ")) << report[0];
    EXPECT_TRUE (report[1].startsWith ("last.aiff.wav -> ") && report[1].contains ("44100 Hz")) << report[1];
    EXPECT_EQ (report[2], "rendered 2 of 3 files; 1 failed");

    // Each output is its own input's render: with the mix at 0 the end of the file is the input.
    double sampleRate = 0.0;
    const auto output = readAudio ("rendered/first.wav", sampleRate);
    ASSERT_EQ (output.getNumSamples(), 3000);
    EXPECT_EQ (output.getSample (0, 2900), first.getSample (0, 2900));
}

TEST_F (RenderBatchTest, JsonGivesOneObjectPerFileFailuresIncluded)
{
    writeTone ("a.wav", 48000.0, 1000);
    folder.getChildFile ("b.wav").replaceWithText ("this is not audio");

    const auto result = run ({ "--out-dir", "rendered", "--json", "--output-format", "flac", "a.wav", "b.wav" });
    EXPECT_EQ (result.exitCode, 1);

    const auto lines = linesOf (result.out);
    // There is no summary line in JSON mode, and the objects are not wrapped in an array: each
    // line is a complete document that can be parsed alone, in the order of the inputs.
    ASSERT_EQ (lines.size(), 2) << "nothing but the objects: " << result.out;
    const auto a = juce::JSON::parse (lines[0]), b = juce::JSON::parse (lines[1]);
    EXPECT_TRUE (static_cast<bool> (a["ok"]));
    // Names go in relative to the folder but are reported as full paths, and the output takes the
    // chosen format's extension: a.wav becomes rendered/a.flac.
    EXPECT_EQ (a["output"].toString(), folder.getChildFile ("rendered/a.flac").getFullPathName());
    EXPECT_FALSE (static_cast<bool> (b["ok"]));
    EXPECT_EQ (b["input"].toString(), folder.getChildFile ("b.wav").getFullPathName());
    EXPECT_TRUE (b["error"].toString().contains ("not a readable"));
    EXPECT_TRUE (folder.getChildFile ("rendered/a.flac").existsAsFile());
}

TEST_F (RenderBatchTest, ExistingOutputsAreKeptUnlessOverwriteIsGiven)
{
    writeTone ("a.wav", 48000.0, 1000);
    writeTone ("b.wav", 48000.0, 1000);
    ASSERT_EQ (run ({ "--out-dir", "rendered", "a.wav", "b.wav" }).exitCode, 0);

    const auto kept = folder.getChildFile ("rendered/a.wav");
    // Rendering the same input again could give the same bytes, so a text marker stands in for the
    // first render; it shows whether the file was touched at all.
    kept.replaceWithText ("edited by hand");

    const auto again = run ({ "--out-dir", "rendered", "a.wav", "b.wav" });
    EXPECT_EQ (again.exitCode, 1);
    // The refusal is made file by file: each of the two existing outputs gets its own error line.
    EXPECT_EQ (linesOf (again.err).size(), 2) << again.err;
    EXPECT_NE (again.err.find ("--overwrite"), std::string::npos);
    EXPECT_EQ (kept.loadFileAsString(), "edited by hand");

    const auto replaced = run ({ "--out-dir", "rendered", "a.wav", "b.wav", "--overwrite" });
    EXPECT_EQ (replaced.exitCode, 0) << replaced.err;
    double sampleRate = 0.0;
    EXPECT_EQ (readAudio ("rendered/a.wav", sampleRate).getNumSamples(), 1000);
}

TEST_F (RenderBatchTest, InputsNeverGetOverwrittenAndOutputsNeverCollide)
{
    const auto input = writeTone ("a.wav", 48000.0, 1000);
    folder.getChildFile ("sub").createDirectory();
    // The same base name in another folder: with --out-dir both inputs map to rendered/a.wav,
    // because the folder part of an input's name is not carried over.
    writeTone ("sub/a.wav", 48000.0, 1000);

    // Into its own folder, even with --overwrite, the input stays as it was.
    const auto intoItself = run ({ "--out-dir", ".", "a.wav", "--overwrite" });
    // Here the output of a.wav is a.wav itself, and that one file is refused with 1. The clash of
    // two outputs further down stops the whole run and gives 2.
    EXPECT_EQ (intoItself.exitCode, 1);
    double sampleRate = 0.0;
    const auto after = readAudio ("a.wav", sampleRate);
    ASSERT_EQ (after.getNumSamples(), 1000);
    EXPECT_EQ (after.getSample (0, 500), input.getSample (0, 500));

    // Two inputs of one base name would write one output: nothing is rendered.
    const auto collision = run ({ "--out-dir", "rendered", "a.wav", "sub/a.wav" });
    EXPECT_EQ (collision.exitCode, 2);
    EXPECT_NE (collision.err.find ("would both be written to"), std::string::npos) << collision.err;
    // The count is 0 both for an empty folder and for one that was never made, so either passes.
    EXPECT_EQ (folder.getChildFile ("rendered").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (RenderBatchTest, OneProgressBarRunsOverTheWholeBatch)
{
    // Two files of six seconds with a broken one between them.
    for (const auto* name : { "a.wav", "c.wav" })
        writeSignal (name, 8000.0, 1, 48000, [] (int, int i) { return 0.1f * static_cast<float> (std::sin (i * 0.05)); });
    folder.getChildFile ("b.wav").replaceWithText ("this is not audio");

    // One file at a time, so that the bar's first steps fall within the first file.
    const auto result = run ({ "--out-dir", "rendered", "--progress", "--jobs", "1", "a.wav", "b.wav", "c.wav" });
    EXPECT_EQ (result.exitCode, 1);

    std::vector<int> percentages;
    const juce::String err (result.err);
    // Each redraw of the bar ends in "] " and a percentage, of which the three characters after
    // the bracket and space are read. "] 42%" gives "42%", which getIntValue reads as 42, and "]
    // 100%" gives "100"; trim removes any padding.
    for (auto at = err.indexOf ("] "); at >= 0; at = err.indexOf (at + 1, "] "))
        percentages.push_back (err.substring (at + 2, at + 5).trim().getIntValue());

    ASSERT_FALSE (percentages.empty()) << result.err;
    EXPECT_TRUE (std::is_sorted (percentages.begin(), percentages.end())) << "never starts again for the next file";
    // The bar must reach 100 although b.wav failed, so a failed file may not leave its share of
    // the batch open.
    EXPECT_EQ (percentages.back(), 100);
    EXPECT_LT (percentages.front(), 50) << "the first file is half of the batch";

    // The failure is told on a line of its own, not mixed into the bar.
    const auto lines = juce::StringArray::fromLines (err);
    // fromLastOccurrenceOf returns the whole line when it holds no carriage return, so the message
    // is found with or without a piece of the bar before it.
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [] (const juce::String& line)
                              { return line.fromLastOccurrenceOf ("\r", false, false).startsWith ("korva-render: b.wav: "); }))
        << result.err;
}

TEST_F (RenderBatchTest, AListOfFilesRendersAsTheSameNamesOnTheCommandLine)
{
    ASSERT_TRUE (folder.getChildFile ("sub dir").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("lists").createDirectory());
    // The cases below refer to these names by index. A newline inside a name can only be listed
    // with NUL separators, and the leading space catches a reader that trims its entries.
    const juce::StringArray names { "a.wav", "sub dir/b c.wav", "line\nbreak.wav", " lead.wav" };
    // The lengths run 1500, 1600, 1700 and 1800 samples, so a render of the wrong file cannot pass
    // the byte comparison.
    for (int i = 0; i < names.size(); ++i)
        writeTone (names[i], 44100.0, 1500 + 100 * i);

    // What the same files give when named on the command line.
    auto direct = juce::StringArray { "--out-dir", "direct" };
    // Each name is an argument of its own, so spaces and the newline need no quoting.
    direct.addArray (names);
    ASSERT_EQ (run (direct).exitCode, 0);

    struct Case
    {
        const char* what;
        // A std::string, because the list may contain NUL bytes. The s suffix on those literals
        // keeps their full length, where a plain literal would be cut at the first NUL. A digit
        // right after \0 would be read as part of the escape.
        std::string list;
        bool onStandardInput;
        juce::StringArray namesOnCommandLine;
        std::vector<int> rendered; // indices into names, in the reports' order
    };
    // The arguments are the same for both kinds of list, so the content alone must tell them
    // apart. In the second case the double NUL encloses an empty entry, which is skipped: three
    // inputs remain, with indices 2, 3 and 1.
    const Case cases[] = {
        { "one name a line, CRLF line ends and blank lines", "a.wav\r\n\nsub dir/b c.wav\n", false, {}, { 0, 1 } },
        { "NUL-separated: a newline and spaces in names, empty entries", "line\nbreak.wav\0\0 lead.wav\0sub dir/b c.wav"s, false, {}, { 2, 3, 1 } },
        { "NUL-separated on standard input", "a.wav\0line\nbreak.wav\0"s, true, {}, { 0, 2 } },
        { "the command line's names first", "sub dir/b c.wav\n", false, { " lead.wav", "a.wav" }, { 3, 0, 1 } },
        { "absolute names", (folder.getChildFile ("a.wav").getFullPathName() + "\n").toStdString(), true, {}, { 0 } },
        { "an empty list renders nothing", "\n\r\n", false, {}, {} },
    };

    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& listCase = cases[k];
        SCOPED_TRACE (listCase.what);
        // Each case needs a fresh output folder: a file left by an earlier case would be refused
        // without --overwrite, and the count at the end would be wrong.
        const auto outName = "out" + juce::String (k);

        // The list lives in a folder of its own: its names are still the current folder's.
        const auto listFile = folder.getChildFile ("lists/list" + juce::String (k));
        // Written as raw bytes, since the NULs and the exact line ends are what is being tested.
        ASSERT_TRUE (listFile.replaceWithData (listCase.list.data(), listCase.list.size()));
        juce::StringArray arguments { "--json", "--out-dir", outName, "--files-from",
                                      listCase.onStandardInput ? "-" : "lists/list" + juce::String (k) };
        arguments.addArray (listCase.namesOnCommandLine);

        // A case that reads its list from a file gets an empty standard input, so a list taken
        // from the wrong place would show up as missing reports.
        const auto result = listCase.onStandardInput ? run (arguments, listCase.list) : run (arguments, "");
        EXPECT_EQ (result.exitCode, 0) << result.err;

        const auto reports = linesOf (result.out);
        ASSERT_EQ (static_cast<size_t> (reports.size()), listCase.rendered.size()) << result.out;
        for (size_t r = 0; r < listCase.rendered.size(); ++r)
        {
            const auto& name = names[listCase.rendered[r]];
            const auto report = juce::JSON::parse (reports[static_cast<int> (r)]);
            EXPECT_EQ (report["input"].toString(), folder.getChildFile (name).getFullPathName());
            // Only the last part of the name is wanted: "sub dir/b c.wav" gives "b c.wav". The
            // slash in front makes the path absolute.
            const auto base = juce::File::createFileWithoutCheckingPath ("/" + name).getFileName();
            const auto output = folder.getChildFile (outName).getChildFile (base);
            EXPECT_TRUE (output.existsAsFile()) << output.getFullPathName();
            juce::MemoryBlock got, expected;
            output.loadFileAsData (got);
            folder.getChildFile ("direct").getChildFile (base).loadFileAsData (expected);
            // The size is checked too, because two files that both failed to load would compare as
            // equal empty blocks.
            EXPECT_TRUE (got.getSize() > 0 && got == expected) << base << ": not the command line's render";
        }
        // Counts everything in the folder, so a leftover temporary file or an extra output fails
        // the case, and an empty list must leave it with nothing.
        EXPECT_EQ (folder.getChildFile (outName).getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                   static_cast<int> (listCase.rendered.size()));
    }
}

TEST_F (RenderBatchTest, AListThatCannotBeReadRendersNothingAndTheListIsNeverAnOutput)
{
    writeTone ("a.wav", 48000.0, 1000);
    ASSERT_TRUE (folder.getChildFile ("lists").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("lists/a.txt").replaceWithText ("a.wav\n"));
    ASSERT_TRUE (folder.getChildFile ("kept").createDirectory());
    // The list itself is named a.wav and lists a.wav. Rendering into kept would therefore write
    // over the list, which the last case tries.
    ASSERT_TRUE (folder.getChildFile ("kept/a.wav").replaceWithText ("a.wav\n"));
    // Read back rather than compared with the literal, as replaceWithText may write other line
    // ends than it was given.
    const auto keptList = folder.getChildFile ("kept/a.wav").loadFileAsString();

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        juce::String expectedText;
        int exitCode;
    };
    // The first five cases fail before there is anything to render and give 2. In the last one the
    // list is good, and its single entry is refused as an output with 1, even with --overwrite.
    const Case cases[] = {
        { "a missing list", { "--out-dir", "out", "--files-from", "lists/none.txt" },
          "cannot read the list of files '" + folder.getChildFile ("lists/none.txt").getFullPathName() + "': no such file", 2 },
        { "a folder for a list", { "--out-dir", "out", "--files-from", "lists" }, "a folder, not a file", 2 },
        { "no standard input to read", { "--out-dir", "out", "--files-from", "-" }, "no standard input", 2 },
        { "no output folder", { "--files-from", "lists/a.txt" }, "--files-from needs --out-dir", 2 },
        { "two lists", { "--out-dir", "out", "--files-from", "lists/a.txt", "--files-from", "-" }, "give --files-from once", 2 },
        { "the list as an output", { "--out-dir", "kept", "--overwrite", "--files-from", "kept/a.wav" }, "is an input of this run", 1 },
    };

    for (const auto& failing : cases)
    {
        SCOPED_TRACE (failing.what);
        auto arguments = failing.arguments;
        arguments.add ("--json");
        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, failing.exitCode) << result.err;
        EXPECT_NE (result.err.find (failing.expectedText.toStdString()), std::string::npos) << result.err;

        const auto lines = linesOf (result.out);
        ASSERT_EQ (lines.size(), 1) << "one JSON object: " << result.out;
        const auto report = juce::JSON::parse (lines[0]);
        EXPECT_FALSE (static_cast<bool> (report["ok"]));
        EXPECT_TRUE (report["error"].toString().contains (failing.expectedText)) << lines[0];
        // Even an empty folder fails here: the output folder may not be created before the list
        // has been read.
        EXPECT_FALSE (folder.getChildFile ("out").exists()) << "nothing rendered";
    }
    EXPECT_EQ (folder.getChildFile ("kept/a.wav").loadFileAsString(), keptList) << "the list is untouched";
}

TEST_F (RenderBatchTest, TheToolReadsANulSeparatedListOnItsStandardInput)
{
    if (! renderProgramStarts (folder))
        GTEST_SKIP() << "korva-render cannot be started from here (an emulated build)";

    writeTone ("a.wav", 48000.0, 1000);
    writeTone ("two\nlines.wav", 48000.0, 1200);
    const auto list = "a.wav\0two\nlines.wav\0"s;
    // The list lies beside the fixture's folder, not in it, so it is deleted by hand, and before
    // the first assertion on the result that could leave the test.
    const auto listFile = folder.getSiblingFile (folder.getFileName() + "-list");
    ASSERT_TRUE (listFile.replaceWithData (list.data(), list.size()));

    const auto result = runRenderProcess (folder, { "--out-dir", "piped", "--jobs", "2", "--files-from", "-" }, {}, listFile);
    listFile.deleteFile();
    ASSERT_TRUE (result.started);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // Joining the lines and cutting after the last bar leaves only the summary. How many lines
    // come before it does not matter, which helps as one name contains a newline.
    EXPECT_EQ (linesOf (result.out).joinIntoString ("|").fromLastOccurrenceOf ("|", false, false), "rendered 2 of 2 files") << result.out;
    double rate = 0.0;
    EXPECT_EQ (readAudio ("piped/a.wav", rate).getNumSamples(), 1000);
    EXPECT_EQ (readAudio ("piped/two\nlines.wav", rate).getNumSamples(), 1200);
}
