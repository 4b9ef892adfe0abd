/*
 * Checks how the renderer treats paths: outputs that reach an input under another name, batch
 * entries that are not regular files, and names that look like options or are not UTF-8. Each test
 * first builds its files in the fixture's folder, then calls run() inside the test process. It
 * judges the exit code, the captured output and what is left on disk.
 */
#include "RenderTestFixture.h"

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using RenderPathTest = RenderCommandFixture;

bool link (const juce::String& target, const juce::File& at)
{
    // The target is stored as written and a relative one is resolved from the folder holding the
    // link, so "a.wav" at in/alias.wav means in/a.wav. The target need not exist, which lets a
    // link name itself.
    return ::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

TEST_F (RenderPathTest, AnOutputThatIsAnInputByAnotherNameIsRefused)
{
    ASSERT_TRUE (folder.getChildFile ("in").createDirectory());
    const auto input = writeTone ("in/a.wav", 48000.0, 1000);
    ASSERT_TRUE (link ("in", folder.getChildFile ("linkdir")));
    ASSERT_TRUE (link ("a.wav", folder.getChildFile ("in/alias.wav")));
    // A hard link has no target path to follow: both names are equal entries for one file, so
    // comparing resolved paths cannot show that they are the same.
    ASSERT_EQ (::link (folder.getChildFile ("in/a.wav").getFullPathName().toRawUTF8(), folder.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    const auto before = folder.getChildFile ("in/a.wav").loadFileAsString();

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
    };
    // Each case passes --overwrite, so a refusal cannot be put down to the output merely existing.
    // The expected code is 2 where the output is named outright and 1 where it follows from
    // --out-dir. In the last case in/a.wav would be written to linkdir/a.wav, which is in/a.wav
    // itself and also the file behind hard.wav.
    const Case cases[] = {
        { "a linked folder", { "--overwrite", "in/a.wav", "linkdir/a.wav" }, 2 },
        { "a link to the input", { "--overwrite", "in/a.wav", "in/alias.wav" }, 2 },
        { "a hard link to the input", { "--overwrite", "in/a.wav", "hard.wav" }, 2 },
        { "a linked output folder", { "--overwrite", "--out-dir", "linkdir", "in/a.wav" }, 1 },
        { "an output folder named through ..", { "--overwrite", "--out-dir", "linkdir/../in", "in/a.wav" }, 1 },
        { "another input of the batch", { "--overwrite", "--output-format", "wav", "--out-dir", "linkdir", "hard.wav", "in/a.wav" }, 1 },
    };

    for (const auto& refused : cases)
    {
        SCOPED_TRACE (refused.what);
        const auto result = run (refused.arguments);
        EXPECT_EQ (result.exitCode, refused.exitCode) << result.err;
        EXPECT_NE (result.err.find ("is an input of this run"), std::string::npos) << result.err;
        EXPECT_EQ (folder.getChildFile ("in/a.wav").loadFileAsString(), before) << "the input is untouched";
        // Replacing the link with a regular file would leave the bytes of in/a.wav unchanged, so
        // the comparison above would not notice it.
        EXPECT_TRUE (folder.getChildFile ("in/alias.wav").isSymbolicLink());
    }

    double rate = 0.0;
    // Exact equality holds because the tone was stored as 32-bit float, the type it is compared
    // in.
    EXPECT_EQ (readAudio ("in/a.wav", rate).getSample (0, 500), input.getSample (0, 500));
}

TEST_F (RenderPathTest, OnlyRegularFilesAreReadAndOneBadEntryStopsNothing)
{
    writeTone ("a.wav", 48000.0, 1000);
    writeTone ("d.wav", 48000.0, 1000);
    const auto pipe = folder.getChildFile ("b.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (folder.getChildFile ("c.wav").createDirectory());
    // This link names itself, so following it never arrives at a file.
    ASSERT_TRUE (link ("e.wav", folder.getChildFile ("e.wav")));

    // Were the pipe opened for reading the ordinary way, the batch would wait for a writer for
    // ever: should it still be running after a long while, a writer comes (and writes nothing),
    // so that the test fails instead of hanging.
    std::atomic<bool> finished { false }, hung { false };
    std::thread writer ([&]
    {
        for (int waited = 0; ! finished; ++waited)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            // 500 waits of 20 ms give the batch about ten seconds before the writer steps in.
            if (waited < 500 || finished)
                continue;
            // A non-blocking open for writing fails while nobody has the pipe open for reading, so
            // a valid descriptor proves that a reader is there. Closing it gives that reader an
            // end of file and lets it go on.
            if (const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
            {
                hung = true;
                ::close (fd);
            }
        }
    });

    // d.wav comes after the three bad entries, so its output shows that the batch carried on past
    // them.
    const auto result = run ({ "--out-dir", "out", "a.wav", "b.wav", "c.wav", "e.wav", "d.wav" });
    // Must be set before join(), since the writer loops until it sees it. No ASSERT may stand
    // between the thread's start and join(): an early return would destroy a joinable thread and
    // end the whole test program.
    finished = true;
    writer.join();
    EXPECT_FALSE (hung) << "the batch waited on the named pipe";

    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (folder.getChildFile ("out/a.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("out/d.wav").existsAsFile());
    // Counts folders as well as files, so anything left behind for a failed entry would show.
    EXPECT_EQ (folder.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    const auto errors = linesOf (result.err);
    ASSERT_EQ (errors.size(), 3) << result.err;
    EXPECT_TRUE (errors[0].startsWith ("korva-render: b.wav: ") && errors[0].endsWith ("a named pipe, not a file")) << errors[0];
    EXPECT_TRUE (errors[1].startsWith ("korva-render: c.wav: ") && errors[1].endsWith ("a folder, not a file")) << errors[1];
    EXPECT_TRUE (errors[2].startsWith ("korva-render: e.wav: ") && errors[2].contains ("a loop of symbolic links")) << errors[2];
    EXPECT_EQ (linesOf (result.out).size(), 3) << result.out;
}

TEST_F (RenderPathTest, ReportsStayPureAndValid)
{
    writeTone ("--json", 48000.0, 1000);
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, but a dot follows it here, so the name
    // is invalid.
    const auto latin1Name = juce::String::fromUTF8 ("caf\xe9.wav");
    writeTone (latin1Name, 48000.0, 1000);
    ASSERT_TRUE (folder.getChildFile (latin1Name).existsAsFile());

    // "--" ends the options: what follows is a file, whatever its name.
    const auto dashed = run ({ "--json", "--out-dir", "out", "--", "--json" });
    EXPECT_EQ (dashed.exitCode, 0) << dashed.err;
    EXPECT_TRUE (folder.getChildFile ("out/--json.wav").existsAsFile());

    // A name that is not UTF-8: the report stays valid UTF-8 and the name can be had back.
    const auto latin1 = run ({ "--json", "--out-dir", "out", latin1Name });
    EXPECT_EQ (latin1.exitCode, 0) << latin1.err;
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (latin1.out.c_str(), static_cast<int> (latin1.out.size()))) << latin1.out;
    const auto report = juce::JSON::parse (juce::String::fromUTF8 (latin1.out.c_str()).trimEnd());
    ASSERT_TRUE (report.isObject()) << latin1.out;
    // The bytes EF BF BD encode U+FFFD, the replacement character, which stands in for the lone
    // 0xE9.
    EXPECT_TRUE (report["input"].toString().endsWith (juce::String::fromUTF8 ("caf\xef\xbf\xbd.wav"))) << report["input"].toString();
    const auto bytes = report["inputBytes"].toString();
    std::string recovered;
    // `inputBytes` carries one character per byte of the path, so U+00E9 narrows back to the byte
    // 0xE9 and the exact file name is rebuilt.
    for (auto c = bytes.getCharPointer(); ! c.isEmpty(); ++c)
        recovered.push_back (static_cast<char> (*c));
    EXPECT_EQ (recovered, folder.getChildFile (latin1Name).getFullPathName().toStdString());

    // Under --json every failure is an object, a folder that cannot be made included.
    folder.getChildFile ("blocker").replaceWithText ("a file where the folder would go");
    // A regular file named blocker stands where the parent folder would be, so blocker/out cannot
    // be created. This test never writes a.wav either, yet the one line expected is about the
    // folder.
    const auto noFolder = run ({ "--json", "--out-dir", "blocker/out", "a.wav" });
    EXPECT_EQ (noFolder.exitCode, 1);
    const auto lines = linesOf (noFolder.out);
    ASSERT_EQ (lines.size(), 1) << noFolder.out;
    const auto failure = juce::JSON::parse (lines[0]);
    EXPECT_FALSE (static_cast<bool> (failure["ok"]));
    EXPECT_TRUE (failure["error"].toString().contains ("cannot create the output folder")) << lines[0];

    // The bar is drawn only when asked for here (standard error is no terminal in a test).
    writeSignal ("long.wav", 8000.0, 1, 8000 * 12, [] (int, int i) { return 0.1f * static_cast<float> (std::sin (i * 0.05)); });
    EXPECT_EQ (run ({ "long.wav", "long-out.wav" }).err, "");
    EXPECT_NE (run ({ "long.wav", "long-out2.wav", "--progress" }).err.find ("100%"), std::string::npos);
}
