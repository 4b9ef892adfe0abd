/*
 * Runs korva-render as a separate process with a preloaded shim that makes one folder run out of
 * space after a chosen number of bytes. For each output format, a first run with ample room
 * measures how many bytes are written, and the failing runs take their limits from that
 * measurement. Each failing run must report the error in one line, keep the file that was already
 * there and leave nothing else in the folder. A last run with exactly the measured room must
 * succeed.
 */
#include "RenderProcess.h"
#include "RenderTestFixture.h"

#include <climits>
#include <cstdlib>

namespace
{
using RenderDiskFullTest = RenderCommandFixture;
} // namespace

TEST_F (RenderDiskFullTest, AFullDiskFailsTheRenderAndKeepsTheOlderFile)
{
    if (! renderProgramStarts (folder))
        GTEST_SKIP() << "korva-render cannot be started from here (an emulated build)";

    writeTone ("in.wav", 48000.0, 12000);
    const auto full = folder.getChildFile ("full");
    ASSERT_TRUE (full.createDirectory());
    const auto fullPath = realPath (full);
    const auto shim = "LD_PRELOAD=" + korva::testing::diskFullShimPath();
    const auto counter = folder.getChildFile ("count.txt");

    for (const auto* format : { "wav", "flac", "aiff", "caf", "w64" })
    {
        SCOPED_TRACE (format);
        const auto name = juce::String ("out.") + format;
        const auto target = full.getChildFile (name);

        // Every byte written, rewrites of the header included, on a disk with room.
        const auto free = runRenderProcess (folder, { "in.wav", "full/" + name.toStdString(), "--bits", "16" },
                                            { shim, "KORVA_DISK_FULL_FOLDER=" + fullPath, "KORVA_DISK_FULL_AFTER=1000000000",
                                              "KORVA_DISK_FULL_COUNT=" + counter.getFullPathName().toStdString() });
        ASSERT_EQ (free.exitCode, 0) << free.err;
        const auto size = target.getSize();
        const auto written = counter.loadFileAsString().getLargeIntValue();
        ASSERT_GT (size, 1000);
        // Bytes rewritten in place count again, so the count may exceed the file's size. A smaller
        // count would mean that writes were missed, and the cuts below would land in the wrong
        // places.
        ASSERT_GE (written, size);

        // The disk fills at the first byte, within the samples, at the very last byte (the
        // header rewritten as the writer closes), and only at fsync, close or both.
        struct Cut
        {
            const char* what;
            juce::int64 bytes;
            const char* atClose;
        };
        // With 50000 bytes written for a file of 49900, the limits are 0, 24950, 49999 and three
        // times 50000. The last three leave room for every write, so only fsync or close can fail.
        const Cut cuts[] = { { "no room at all", 0, "0" }, { "room for half", size / 2, "0" },
                             { "room for all but the last byte", written - 1, "0" }, { "full at fsync and close", written, "1" },
                             { "full at fsync alone", written, "fsync" }, { "full at close alone", written, "close" } };

        for (const auto& cut : cuts)
        {
            SCOPED_TRACE (cut.what);
            // Put back before each cut, so that every run has an existing target to lose.
            target.replaceWithText ("the older file");

            const auto result = runRenderProcess (folder, { "in.wav", "full/" + name.toStdString(), "--bits", "16", "--overwrite", "--json" },
                                                  { shim, "KORVA_DISK_FULL_FOLDER=" + fullPath,
                                                    "KORVA_DISK_FULL_AFTER=" + std::to_string (cut.bytes),
                                                    std::string ("KORVA_DISK_FULL_AT_CLOSE=") + cut.atClose });
            EXPECT_EQ (result.exitCode, 1) << result.err;

            const auto errors = linesOf (result.err);
            ASSERT_EQ (errors.size(), 1) << result.err;
            EXPECT_TRUE (errors[0].contains ("no space left on device") && errors[0].contains (target.getFullPathName())) << errors[0];

            const auto report = juce::JSON::parse (juce::String (result.out).trimEnd());
            EXPECT_FALSE (static_cast<bool> (report["ok"])) << result.out;
            EXPECT_TRUE (report["error"].toString().contains ("no space left on device")) << result.out;

            EXPECT_EQ (target.loadFileAsString(), "the older file") << "the destination is untouched";
            // The one entry is the target itself.
            EXPECT_EQ (full.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left behind";
        }

        // With room for every byte the same command renders.
        const auto fits = runRenderProcess (folder, { "in.wav", "full/" + name.toStdString(), "--bits", "16", "--overwrite" },
                                            { shim, "KORVA_DISK_FULL_FOLDER=" + fullPath, "KORVA_DISK_FULL_AFTER=" + std::to_string (written) });
        // This limit is one byte above the failing "all but the last byte" case, so the two runs
        // pin the boundary exactly.
        EXPECT_EQ (fits.exitCode, 0) << fits.err;
        EXPECT_EQ (target.getSize(), size);
        // The next format expects its own target to be the only entry in the folder.
        target.deleteFile();
    }
}
