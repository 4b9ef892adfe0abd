#include "RenderProcess.h"
#include "RenderTestFixture.h"

#include <climits>
#include <cstdlib>

namespace
{
using RenderTerminalTest = RenderCommandFixture;
} // namespace

TEST_F (RenderTerminalTest, TheBarIsDrawnOnlyOnATerminalOrWhenAskedFor)
{
    if (! renderProgramStarts (folder))
        GTEST_SKIP() << "korva-render cannot be started from here (an emulated build)";

    // A render slowed by its disk (a write of 64 KiB every 0.3 s) lasts well past the second
    // after which a terminal gets the bar; standard error here is a file, which must get
    // nothing but what goes wrong.
    writeSignal ("in.wav", 48000.0, 2, 48000, [] (int channel, int i) { return 0.2f * static_cast<float> (std::sin (0.01 * i + channel)); });
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const std::vector<std::string> slowDisk { "LD_PRELOAD=" + korva::testing::diskFullShimPath(), "KORVA_DISK_FULL_FOLDER=" + realPath (out),
                                              "KORVA_DISK_SLOW_MS=300" };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto plain = runRenderProcess (folder, { "in.wav", "out/plain.wav" }, slowDisk);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    ASSERT_GT (seconds, 1.5) << "the run lasts long enough that a terminal would show the bar";
    EXPECT_EQ (plain.err, "");
    EXPECT_NE (plain.out.find ("wrote "), std::string::npos) << plain.out;

    const auto asked = runRenderProcess (folder, { "in.wav", "out/asked.wav", "--progress" });
    ASSERT_EQ (asked.exitCode, 0) << asked.err;
    EXPECT_NE (asked.err.find ("100%"), std::string::npos) << asked.err;
}
