/*
 * Tests a gain reduction meter from its level detector to the pixels it paints. Sine blocks carry
 * the input on channel 0 and the output on channel 1. Each pass over them updates an atomic
 * reading in decibels, which the component turns into a film strip frame. Detector tests run the
 * passes by hand on the test's thread, and component tests mostly store a reading directly and
 * paint into an image. Each paint moves the displayed value one step towards the reading, so the
 * number of paints matters.
 */
#include <gui/GainReductionMeter.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 192; // 4 ms: one block per analysis pass, as in real time

using Task = GainReductionMeter::BackgroundTask;

/** Feeds the task sine blocks (input at `inputLevel`, output at `outputLevel`) and
    runs one analysis pass after each, for `seconds` of audio. */
void runDetector (Task& task, float inputLevel, float outputLevel, double seconds)
{
    juce::AudioBuffer<float> block (2, blockSize);
    // One second is 250 blocks, so the 0.02 s runs below are 5 passes.
    const auto numBlocks = static_cast<int> (seconds * sampleRate / blockSize);
    // The phase restarts with each call. Two seconds hold 880 whole cycles of 440 Hz, so a call
    // that follows such a run joins it without a jump.
    int sampleIndex = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++sampleIndex)
        {
            const auto wave = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * sampleIndex / sampleRate));
            block.setSample (0, i, inputLevel * wave);
            block.setSample (1, i, outputLevel * wave);
        }

        task.pushBlock (block);
        // Running a pass after each block keeps the detectors up to date with the audio. Pushing
        // several blocks first would let a pass see only the latest window.
        task.runTaskOnBackgroundThread();
    }
}

/** A film strip whose every frame is filled with its own colour, except for the
    columns past the drawn source width, which carry a marker colour. */
juce::Colour frameColour (int frame)
{
    // Neighbouring frames differ by 3 in red and green, more than the tolerance of 2 in
    // expectColour(), so being off by one frame is detected. Frame 76 gives 228 and 22, still
    // within a byte.
    return juce::Colour::fromRGB (static_cast<juce::uint8> (3 * frame), static_cast<juce::uint8> (250 - 3 * frame), 40);
}

const juce::Colour markerColour = juce::Colour::fromRGB (255, 0, 255);

juce::Image makeTestStrip()
{
    constexpr auto height = GainReductionMeter::frameHeight * GainReductionMeter::numFrames;
    // The image is not cleared, which is fine because the two rectangles of each frame together
    // cover its full width.
    juce::Image strip (juce::Image::RGB, GainReductionMeter::frameWidth, height, false);
    juce::Graphics g (strip);

    for (int frame = 0; frame < GainReductionMeter::numFrames; ++frame)
    {
        // Frame 0 is the bottom one.
        const auto top = height - GainReductionMeter::frameHeight * (frame + 1);
        g.setColour (frameColour (frame));
        g.fillRect (0, top, GainReductionMeter::sourceWidth, GainReductionMeter::frameHeight);
        g.setColour (markerColour);
        g.fillRect (GainReductionMeter::sourceWidth, top, GainReductionMeter::frameWidth - GainReductionMeter::sourceWidth,
                    GainReductionMeter::frameHeight);
    }

    return strip;
}

juce::Image paintOnce (GainReductionMeter& meter)
{
    juce::Image canvas (juce::Image::ARGB, GainReductionMeter::frameWidth, GainReductionMeter::frameHeight, true);
    juce::Graphics g (canvas);
    // Low quality asks for the nearest source pixel instead of a blend, which keeps the flat test
    // colours intact when the frame is stretched.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    meter.paint (g);
    return canvas;
}

void expectColour (juce::Colour actual, juce::Colour expected, const std::string& where)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << where;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << where;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << where;
    EXPECT_EQ (actual.getAlpha(), 255) << where;
}
} // namespace

//==============================================================================
TEST (GainReductionDetector, PreparationAt48kHz)
{
    Task task ("Gain Reduction Meter Background Task");
    task.prepareStream (sampleRate, 512, 2);

    EXPECT_EQ (task.getWindowLength(), 960);
    EXPECT_EQ (task.getIntervalMs(), 4);
    // A coefficient c corresponds to a time constant of -1 / ln (c) samples: about 764 samples (16
    // ms) for the attack and about 8400 (175 ms) for the release.
    EXPECT_NEAR (task.getAttackCoefficient(), 0.998692f, 1.0e-6f);
    EXPECT_NEAR (task.getReleaseCoefficient(), 0.999881f, 1.0e-6f);
    EXPECT_EQ (task.getRing (0).size(), 1920);

    task.prepareStream (44100.0, 512, 2);
    // The window lasts 20 ms at either rate: 960 samples at 48 kHz and 882 at 44.1 kHz.
    EXPECT_EQ (task.getWindowLength(), 882);
}

struct DetectorCase
{
    const char* name;
    float inputLevel, outputLevel;
    float expectedDb, toleranceDb;
    int expectedFrame;
};

class GainReductionReading : public ::testing::TestWithParam<DetectorCase>
{
};

TEST_P (GainReductionReading, SettlesOnTheExpectedValueAndFrame)
{
    const auto& c = GetParam();
    Task task ("Gain Reduction Meter Background Task");
    task.prepareStream (sampleRate, blockSize, 2);
    task.resetStream();

    // Two seconds are more than eleven release time constants, so what is left of the starting
    // state is far below the tolerances.
    runDetector (task, c.inputLevel, c.outputLevel, 2.0);

    const auto reading = task.gainReductionDb.load();
    EXPECT_NEAR (reading, c.expectedDb, c.toleranceDb);
    EXPECT_EQ (GainReductionMeter::frameIndexForDb (reading), c.expectedFrame);
}

// The readings fit 20 * log10 (output / (2.7 * input)): equal levels give -8.63 dB, and 0.54 over
// 0.2 gives 0 dB. Silent input reads 0 whatever the output is, and silent output with a live input
// reads -100. A tolerance of 0 demands the exact value.
INSTANTIATE_TEST_SUITE_P (
    Cases, GainReductionReading,
    ::testing::Values (DetectorCase { "EqualLevels", 0.5f, 0.5f, -8.6273f, 0.001f, 22 },
                       DetectorCase { "OutputAtTheReferenceRatio", 0.2f, 0.54f, 0.0f, 0.001f, 0 },
                       DetectorCase { "OutputAboveTheReferenceRatio", 0.1f, 0.4f, 3.4139f, 0.001f, 0 },
                       DetectorCase { "HalfTheInputLevel", 0.5f, 0.25f, -14.648f, 0.01f, 37 },
                       DetectorCase { "SilentInput", 0.0f, 0.7f, 0.0f, 0.0f, 0 },
                       DetectorCase { "SilentOutput", 0.5f, 0.0f, -100.0f, 0.0f, 76 },
                       DetectorCase { "Silence", 0.0f, 0.0f, 0.0f, 0.0f, 0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (GainReductionDetector, RisesFastAndFallsSlowly)
{
    Task task ("Gain Reduction Meter Background Task");
    task.prepareStream (sampleRate, blockSize, 2);

    // Between -28.6 dB (output at a tenth of the input) and -8.6 dB (equal levels):
    // 20 ms of equal levels climb most of the way (attack, about 16 ms; the slow
    // constant would reach about -12 dB) ...
    runDetector (task, 0.5f, 0.05f, 2.0);
    ASSERT_NEAR (task.gainReductionDb.load(), -28.63f, 0.01f);
    runDetector (task, 0.5f, 0.5f, 0.02);
    EXPECT_GT (task.gainReductionDb.load(), -10.5f);

    // ... while 20 ms of the quiet output fall only a small part of the way (release,
    // about 175 ms; the fast constant would be close to -28 dB).
    runDetector (task, 0.5f, 0.5f, 2.0);
    ASSERT_NEAR (task.gainReductionDb.load(), -8.63f, 0.01f);
    runDetector (task, 0.5f, 0.05f, 0.02);
    EXPECT_GT (task.gainReductionDb.load(), -15.0f);
    EXPECT_LT (task.gainReductionDb.load(), -9.0f);
}

TEST (GainReductionDetector, PreparingAgainStartsFromSilence)
{
    Task task ("Gain Reduction Meter Background Task");
    task.prepareStream (sampleRate, blockSize, 2);
    // Leaves the input detector charged while the output stays silent, the state that must not
    // survive preparation.
    runDetector (task, 0.5f, 0.0f, 0.5);
    ASSERT_EQ (task.gainReductionDb.load(), -100.0f);

    task.prepareStream (sampleRate, blockSize, 2);
    task.resetStream();
    // No block was pushed after the reset, so this pass sees only silence.
    task.runTaskOnBackgroundThread();

    EXPECT_EQ (task.gainReductionDb.load(), 0.0f) << "an input level left over would read -100";
}

//==============================================================================
TEST (GainReductionMeterFrames, FromDecibels)
{
    struct Case
    {
        float db;
        int frame;
    };

    // The frames match -dB * 77 / 30 cut to a whole number and limited to 0 .. 76: -0.3 gives
    // 0.77, so 0, and -15 gives 38.5, so 38. Positive readings stay at frame 0, and anything from
    // -30 down at 76.
    for (const auto& c : { Case { 6.0f, 0 }, Case { 0.0f, 0 }, Case { -0.3f, 0 }, Case { -0.5f, 1 }, Case { -8.63f, 22 },
                           Case { -15.0f, 38 }, Case { -29.9f, 76 }, Case { -30.0f, 76 }, Case { -100.0f, 76 } })
        EXPECT_EQ (GainReductionMeter::frameIndexForDb (c.db), c.frame) << c.db << " dB";
}

TEST (GainReductionMeterFrames, SourceAreaCountsFromTheBottom)
{
    constexpr int stripHeight = 20097;
    // The top row is stripHeight - 261 * (frame + 1), so frame 0 starts at 20097 - 261 = 19836 and
    // frame 76 at row 0.
    EXPECT_EQ (GainReductionMeter::sourceAreaForFrame (0, stripHeight), juce::Rectangle<int> (0, 19836, 531, 261));
    EXPECT_EQ (GainReductionMeter::sourceAreaForFrame (1, stripHeight), juce::Rectangle<int> (0, 19575, 531, 261));
    EXPECT_EQ (GainReductionMeter::sourceAreaForFrame (76, stripHeight), juce::Rectangle<int> (0, 0, 531, 261));
}

//==============================================================================
TEST (GainReductionMeterComponent, DrawsTheSmoothedFrameStretchedFromItsLeftColumns)
{
    // The task is declared before the meter so that it outlives it: the meter still withdraws its
    // request as it closes.
    Task task ("Gain Reduction Meter Background Task");
    GainReductionMeter meter (task, makeTestStrip());

    // Nothing measured yet: the bottom frame.
    auto canvas = paintOnce (meter);
    expectColour (canvas.getPixelAt (270, 130), frameColour (0), "at rest");

    // A silent output: the display ramps from 0 to -100 dB in 20 equal steps.
    task.gainReductionDb = -100.0f;
    canvas = paintOnce (meter);
    EXPECT_FLOAT_EQ (meter.getDisplayedDb(), -5.0f);
    expectColour (canvas.getPixelAt (270, 130), frameColour (12), "first step");

    // Runs paints 2 to 19, which brings the display to -95 dB. The paint after the loop is the
    // 20th and completes the ramp.
    for (int paint = 2; paint < GainReductionMeter::smoothingSteps; ++paint)
        paintOnce (meter);
    EXPECT_GT (meter.getDisplayedDb(), -100.0f) << "the ramp takes 20 paints";

    canvas = paintOnce (meter);
    EXPECT_FLOAT_EQ (meter.getDisplayedDb(), -100.0f);

    // The last point lies near the right edge, past the 531 source columns. The marker colour
    // would show there if the frame were copied without stretching or with its full width.
    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 270, 130 }, std::pair { 536, 258 } })
        expectColour (canvas.getPixelAt (x, y), frameColour (76), "top frame at " + std::to_string (x) + ", " + std::to_string (y));
}

TEST (GainReductionMeterComponent, DrawsTheEmbeddedStripByDefault)
{
    Task task ("Gain Reduction Meter Background Task");
    GainReductionMeter meter (task);

    const auto canvas = paintOnce (meter);

    int opaquePixels = 0;
    // A sample at each tenth pixel in both directions is enough to tell a drawn frame from an
    // empty canvas.
    for (int y = 0; y < canvas.getHeight(); y += 10)
        for (int x = 0; x < canvas.getWidth(); x += 10)
            opaquePixels += canvas.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (opaquePixels, 0) << "the embedded strip was not found or not drawn";
}

TEST (GainReductionMeterComponent, WithoutAPictureDrawsNothing)
{
    Task task ("Gain Reduction Meter Background Task");
    GainReductionMeter meter (task, juce::Image());
    // A reading other than 0 makes the ramp move, so the paint has a changing value to handle
    // without an image.
    task.gainReductionDb = -12.0f;

    const auto canvas = paintOnce (meter);

    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 270, 130 }, std::pair { 538, 260 } })
        EXPECT_EQ (canvas.getPixelAt (x, y).getAlpha(), 0);
}

TEST (GainReductionMeterComponent, AsksForTheAnalysisWhileItExists)
{
    Task task ("Gain Reduction Meter Background Task");

    {
        GainReductionMeter meter (task, juce::Image());
        EXPECT_TRUE (task.isRunRequested());
        EXPECT_TRUE (meter.isTimerRunning());
        EXPECT_EQ (meter.getTimerInterval(), 20);
    }

    // The closing brace above destroyed the meter, and its request has to go with it.
    EXPECT_FALSE (task.isRunRequested());
}
