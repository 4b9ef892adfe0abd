/*
 * These tests check that writeFileReplacingSafely() either puts the whole new content in place or
 * returns false and leaves the target as it was. Each works in its own folder and lists it at the
 * end, so a leftover temporary file would show up as an extra entry.
 */
#include "PresetTestSupport.h"
#include "ScopedFileSizeLimit.h"

#include <presets/SafeFileWrite.h>

using namespace preset_testing;

namespace
{
// The length leaves out the terminating zero, so "second" gives 6 bytes and compares equal to a
// file holding just that text.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

} // namespace

TEST (SafeFileWrite, WritesANewFileAndReplacesAnOldOneWhole)
{
    TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("Drums.osp");

    ASSERT_TRUE (writeFileReplacingSafely (target, bytesOf ("first content, rather long")));
    EXPECT_EQ (fileBytes (target), bytesOf ("first content, rather long"));

    // Shorter new content must not leave the tail of the old content behind, nor be appended.
    ASSERT_TRUE (writeFileReplacingSafely (target, bytesOf ("second")));
    // 26 bytes were there before and 6 must remain.
    EXPECT_EQ (fileBytes (target), bytesOf ("second"));

    EXPECT_EQ (entriesIn (folder.get()), juce::StringArray { "Drums.osp" });
}

TEST (SafeFileWrite, RefusesWhatItCannotWriteAndLeavesTheTargetAlone)
{
    TemporaryFolder folder;
    const auto existing = folder.get().getChildFile ("Keep.osp");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    const auto aFolder = folder.get().getChildFile ("Folder.osp");
    ASSERT_TRUE (aFolder.createDirectory());

    // Empty content counts as a failure here and does not empty or delete the existing file.
    EXPECT_FALSE (writeFileReplacingSafely (existing, {}));
    EXPECT_FALSE (writeFileReplacingSafely (aFolder, bytesOf ("data")));
    // The parent folder is not created on the way, as the listing below confirms.
    EXPECT_FALSE (writeFileReplacingSafely (folder.get().getChildFile ("missing/Sub.osp"), bytesOf ("data")));
    EXPECT_FALSE (writeFileReplacingSafely (juce::File(), bytesOf ("data")));

    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_EQ (entriesIn (folder.get()), (juce::StringArray { "Folder.osp", "Keep.osp" }));
}

TEST (SafeFileWrite, AWriteThatFailsHalfwayKeepsTheOldFile)
{
    TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("Drums.osp");
    ASSERT_TRUE (target.replaceWithText ("the old preset"));

    juce::MemoryBlock large (4096);
    large.fillWith (0x5a);

    bool written = true;
    bool limited = false;
    {
        // 100 bytes is far below the 4096 to be written, so the write cannot finish.
        ScopedFileSizeLimit limit (100);
        limited = limit.isActive();
        written = writeFileReplacingSafely (target, large);
    }

    ASSERT_TRUE (limited);
    EXPECT_FALSE (written);
    EXPECT_EQ (target.loadFileAsString(), "the old preset");
    EXPECT_EQ (entriesIn (folder.get()), juce::StringArray { "Drums.osp" });
}
