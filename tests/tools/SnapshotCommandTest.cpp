/*
 * Runs the snapshot command in-process and checks the picture it draws, the exit code and what it
 * leaves on disk. The drawing test first redirects HOME to a temporary folder, so that stray
 * preset or settings files can be looked for there. The other test feeds it faulty command lines,
 * which must end in exit code 2 and a usage text.
 */
#include <presets/PresetTestSupport.h>
#include <tools/snapshot/SnapshotCommand.h>

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace
{
/** Points HOME at an empty folder for one test, so that anything written into the user's
    documents or settings shows up there. */
class ScopedHome
{
public:
    ScopedHome()
    {
        // Copied at once, because the pointer from getenv may not outlive the setenv below.
        if (const char* old = std::getenv ("HOME"))
            previous = old;

        setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
    }

    // The destructor's body runs before the members are destroyed, so HOME no longer points at the
    // temporary folder when that goes.
    ~ScopedHome() { setenv ("HOME", previous.c_str(), 1); }

    const juce::File& get() const { return home.get(); }

private:
    preset_testing::TemporaryFolder home;
    std::string previous;
};
} // namespace

TEST (SnapshotCommand, DrawsTheEditorWithoutTouchingTheUsersFiles)
{
    const ScopedHome home;
    // The checks on absent files mean something only if the toolkit really takes its documents
    // folder from HOME.
    ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), home.get().getChildFile ("Documents"));

    const auto output = home.get().getChildFile ("editor.png");
    std::ostringstream out, err;
    const auto code = runSnapshotCommand ({ "editor.png", "--scale", "0.25", "--mix", "40" }, home.get(), out, err);

    ASSERT_EQ (code, 0) << err.str();
    const auto picture = juce::ImageFileFormat::loadFrom (output);
    // 510 by 200 is a quarter of 2040 by 800. A picture that could not be loaded has width 0 and
    // fails here too.
    EXPECT_EQ (picture.getWidth(), 510);
    EXPECT_EQ (picture.getHeight(), 200);

    // What else the toolkit leaves there (a desktop's caches) is not the program's.
    EXPECT_FALSE (home.get().getChildFile ("Documents").exists()) << "no preset folder";
    EXPECT_FALSE (home.get().getChildFile (".KORVA").exists()) << "no settings file";
}

TEST (SnapshotCommand, RejectsAWrongCommandLine)
{
    // No output name, a scale that is refused, an option without its value, and an unknown option.
    for (const auto& arguments : { juce::StringArray {}, juce::StringArray { "out.png", "--scale", "2" },
                                   juce::StringArray { "out.png", "--mix" }, juce::StringArray { "out.png", "--colour", "1" } })
    {
        std::ostringstream out, err;
        EXPECT_EQ (runSnapshotCommand (arguments, juce::File::getSpecialLocation (juce::File::tempDirectory), out, err), 2)
            << arguments.joinIntoString (" ");
        EXPECT_TRUE (err.str().find ("usage") != std::string::npos);
    }
}
