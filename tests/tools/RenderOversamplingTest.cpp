/*
 * Checks that rendering with --oversample changes neither the timing, the length nor the level of
 * the audio, and that it lowers the aliasing of the drive stage. The first three tests write a
 * signal, run the command at one or more factors and compare the output with the input or with a
 * run at the file's own rate, using a cross-correlation for alignment and a single-frequency
 * measurement for level. The last one bypasses the command and calls measureAliasing directly.
 */
#include "RenderTestFixture.h"

#include <tools/aliasing/AliasingMeasurement.h>

namespace
{
using RenderOversamplingTest = RenderCommandFixture;

// The rate the test signals are written at. levelAt relies on it too, so it gives a true level
// only for audio at this rate.
constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

/** The lag (within +-maxLag) at which b best matches a. */
int bestLag (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int maxLag)
{
    auto best = 0;
    // Lower than any sum that can occur, so the first lag is taken even if its correlation is
    // negative.
    auto bestValue = -1.0e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // Leaves out maxLag samples at both ends, so i + lag stays inside b, which must be as long
        // as a. Each lag then sums equally many products: 9000 - 128 = 8872 for a maxLag of 64. If
        // b is a delayed by 3 samples, the peak is at lag 3.
        for (int i = maxLag; i < a.getNumSamples() - maxLag; ++i)
            sum += static_cast<double> (a.getSample (0, i)) * b.getSample (0, i + lag);
        // On a tie the earlier lag stays. A silent b therefore gives -maxLag, not 0, and cannot
        // pass for an aligned one.
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

/** The level in dBFS of the component at `frequency` over the last `count` samples (a whole number of periods). */
double levelAt (const juce::AudioBuffer<float>& signal, double frequency, int count)
{
    double inPhase = 0.0, quadrature = 0.0;
    // Measures at the end of the signal, leaving out whatever happens while the processing
    // settles.
    const auto start = signal.getNumSamples() - count;
    for (int i = start; i < signal.getNumSamples(); ++i)
    {
        inPhase += signal.getSample (0, i) * std::sin (2.0 * pi * frequency * i / rate);
        quadrature += signal.getSample (0, i) * std::cos (2.0 * pi * frequency * i / rate);
    }
    // A sine of amplitude A sums to A * count / 2 against its own phase, so doubling and dividing
    // by count gives A back: 0.5 reads as -6.02 dB. Combining both sums with hypot makes the
    // result independent of phase. Silence reads as -100 dB, JUCE's default floor.
    return juce::Decibels::gainToDecibels (2.0 * std::hypot (inPhase, quadrature) / count);
}
} // namespace

TEST_F (RenderOversamplingTest, OversampledOutputLinesUpWithTheInputSampleForSample)
{
    // Noise, faded in and out, so the cross-correlation has one sharp peak.
    juce::Random random (7);
    constexpr int length = 9000;
    const auto input = writeSignal ("noise.wav", rate, 2, length, [&random] (int, int i)
    {
        // Ramps over 480 samples, 10 ms at this rate: the factor is 0 at the first and last sample
        // and 0.5 at sample 240.
        const auto fade = std::min ({ 1.0, i / 480.0, (length - 1 - i) / 480.0 });
        return static_cast<float> (0.3 * fade * (random.nextDouble() * 2.0 - 1.0));
    });

    // Blocks that end exactly where the input does: the tail then needs blocks of its own.
    for (const auto factor : { "1", "2", "4", "8" })
    {
        SCOPED_TRACE (juce::String ("--oversample ") + factor);
        const auto name = juce::String ("out") + factor + ".wav";
        // The 9000 frames are exactly 30 blocks of 300.
        const auto result = run ({ "noise.wav", name, "--oversample", factor, "--bits", "32", "--block", "300", "--drivetype", "6" });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        double sampleRate = 0.0;
        const auto output = readAudio (name, sampleRate);
        ASSERT_EQ (output.getNumSamples(), length) << "the tail is flushed, the lead dropped";
        EXPECT_EQ (sampleRate, rate) << "written at the file's rate";
        EXPECT_EQ (bestLag (input, output, 64), 0);
    }
}

TEST_F (RenderOversamplingTest, WithThePowerOffTheRoundTripGivesBackTheInput)
{
    // Tones well inside the resampler's passband, faded in and out so neither end has anything above it.
    constexpr int length = 6000;
    const auto input = writeSignal ("tones.wav", rate, 1, length, [] (int, int i)
    {
        const auto fade = std::min ({ 1.0, i / 960.0, (length - 1 - i) / 960.0 });
        const auto t = i / rate;
        return static_cast<float> (fade * (0.3 * std::sin (2.0 * pi * 440.0 * t) + 0.2 * std::sin (2.0 * pi * 7300.0 * t)
                                           + 0.1 * std::sin (2.0 * pi * 15100.0 * t + 1.0)));
    });

    for (const auto factor : { "2", "4", "8" })
    {
        SCOPED_TRACE (juce::String ("--oversample ") + factor);
        const auto name = juce::String ("off") + factor + ".wav";
        ASSERT_EQ (run ({ "tones.wav", name, "--oversample", factor, "--bits", "32", "--power", "off" }).exitCode, 0);

        double sampleRate = 0.0;
        const auto output = readAudio (name, sampleRate);
        ASSERT_EQ (output.getNumSamples(), length);
        // The comparison is made sample by sample without searching for a lag, so a shift of one
        // sample would fail it as surely as a wrong level. The limit of 1.0e-4 is -80 dBFS.
        auto largestError = 0.0f;
        for (int i = 0; i < length; ++i)
            largestError = std::max (largestError, std::abs (output.getSample (0, i) - input.getSample (0, i)));
        EXPECT_LT (largestError, 1.0e-4f);
    }
}

TEST_F (RenderOversamplingTest, TheFundamentalKeepsItsLevel)
{
    writeSignal ("sine.wav", rate, 2, 48000, [] (int, int i) { return static_cast<float> (0.5 * std::sin (2.0 * pi * 1000.0 * i / rate)); });

    ASSERT_EQ (run ({ "sine.wav", "1x.wav", "--bits", "32", "--drivetype", "3", "--predrive", "-24" }).exitCode, 0);
    // Differs from the run above in the oversampling factor alone, so a difference in level can be
    // put down to that.
    ASSERT_EQ (run ({ "sine.wav", "4x.wav", "--bits", "32", "--drivetype", "3", "--predrive", "-24", "--oversample", "4" }).exitCode, 0);

    double sampleRate = 0.0;
    const auto base = readAudio ("1x.wav", sampleRate);
    const auto oversampled = readAudio ("4x.wav", sampleRate);
    const auto baseLevel = levelAt (base, 1000.0, 24000);
    // Two silent outputs would both read -100 dB and agree perfectly, so the reference has to
    // contain the tone.
    EXPECT_GT (baseLevel, -40.0) << "a real signal";
    EXPECT_NEAR (levelAt (oversampled, 1000.0, 24000), baseLevel, 0.1);
}

TEST (OversamplingQuality, OversamplingKeepsTheDriveStageFromFoldingBack)
{
    // TemporaryFile picks an unused name without creating anything. The directory is made under
    // that name and removed with its contents at the end.
    juce::TemporaryFile documentsName;
    const auto documents = documentsName.getFile();
    ASSERT_TRUE (documents.createDirectory());

    AliasingSetup setup;
    setup.seconds = 1.5;
    const auto base = measureAliasing (setup, 1, documents);
    const auto oversampled = measureAliasing (setup, 4, documents);

    // Makes sure there is aliasing to reduce, as the 20 dB improvement asked for below would
    // otherwise prove little.
    EXPECT_GT (base.largestAliasDb, -60.0) << "the drive stage does alias at the file's rate";
    // 20 dB less means at most a tenth of the amplitude.
    EXPECT_LT (oversampled.largestAliasDb, base.largestAliasDb - 20.0);

    // The resampler by itself adds nothing: the plug-in switched off leaves the sine alone.
    setup.power = false;
    const auto resamplerOnly = measureAliasing (setup, 4, documents);
    EXPECT_NEAR (resamplerOnly.fundamentalDb, setup.levelDb, 0.001);
    EXPECT_LT (resamplerOnly.largestAliasDb, -120.0);

    documents.deleteRecursively();
}
