/*
 * Feeds a sine through a newly built processor, keeps channel 0 of what comes back and searches
 * the spectrum of its end for the strongest component that is no multiple of the sine's frequency.
 * Parameters are set before the run, and two callbacks then supply input blocks and collect output
 * blocks. Only after the run is the tail cut off and analysed, so the start-up stretch does not
 * reach the result.
 */
#include "AliasingMeasurement.h"

#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <tools/render/AlignedRun.h>

#include <chrono>

namespace
{
// Bins this far from a harmonic belong to it (its main lobe and a little room).
constexpr int harmonicGuardBins = Spectrum::mainLobeHalfWidth + 3;
// Below this the 20 Hz high-pass and the compressor's settling live, not aliasing.
constexpr double lowestAliasHz = 20.0;

// Rounds to the closest multiple of the fundamental, 0 Hz included. With 48 kHz and 65536 samples
// a bin is 0.732 Hz wide and the guard of 11 bins about 8.06 Hz: bin 6827 (5000.24 Hz) belongs to
// 5000 Hz, while bin 8192 (6000 Hz) is 1000 Hz away and does not. Folded products must miss these
// multiples to be seen: 25 kHz folds to 23 kHz and is found, but a 6 kHz sine's 30 kHz harmonic
// would fold onto 18 kHz and be taken for a harmonic.
bool nearHarmonic (int bin, double binWidthHz, double fundamental)
{
    const auto frequency = bin * binWidthHz;
    const auto nearest = std::round (frequency / fundamental) * fundamental;
    return std::abs (frequency - nearest) <= harmonicGuardBins * binWidthHz;
}
} // namespace

AliasingResult measureAliasing (const AliasingSetup& setup, int oversampling, const juce::File& documentsFolder)
{
    const auto length = static_cast<juce::int64> (setup.seconds * setup.sampleRate);
    // The tail is taken by stepping back from the end of the output, which needs at least that
    // many samples. The defaults render 96000 and analyse 65536, leaving the first 30464 (0.63 s)
    // for settling.
    jassert (length >= setup.analysisLength);

    VeltoAudioProcessor processor (documentsFolder);
    setPlainParameterValue (*processor.valueTreeState, ParameterIds::driveType, static_cast<float> (setup.driveType));
    setPlainParameterValue (*processor.valueTreeState, ParameterIds::preDrive, setup.preDriveDb);
    setPlainParameterValue (*processor.valueTreeState, ParameterIds::power, setup.power ? 1.0f : 0.0f);

    const auto amplitude = juce::Decibels::decibelsToGain (setup.levelDb);
    const auto step = 2.0 * juce::MathConstants<double>::pi * setup.frequency / setup.sampleRate;
    std::vector<double> output;
    output.reserve (static_cast<size_t> (length));

    // The clock starts after the processor is built and set up, so the time covers the run,
    // including the sine generation and the copying in the callbacks.
    const auto started = std::chrono::steady_clock::now();
    runAligned (
        processor, 2, setup.sampleRate, length, { setup.blockSize, oversampling },
        [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                // The phase comes from the absolute position, not from a running sum, so the sine
                // has no jump at block borders and gathers no rounding error.
                const auto sample = static_cast<float> (amplitude * std::sin (step * static_cast<double> (position + i)));
                block.setSample (0, i, sample);
                block.setSample (1, i, sample);
            }
            return count;
        },
        [&] (const juce::AudioBuffer<float>& block)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                output.push_back (block.getSample (0, i));
        });

    AliasingResult result;
    result.oversampling = oversampling;
    result.renderSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    const std::vector<double> analysed (output.end() - setup.analysisLength, output.end());
    result.spectrum = Spectrum::of (analysed, setup.sampleRate);
    result.fundamentalDb = result.spectrum.sineLevelDb (setup.frequency);

    const auto& bins = result.spectrum.amplitudeDb;
    const auto binWidth = result.spectrum.binWidthHz;
    // Lies below the spectrum's own floor of -240 dB, so the first bin that qualifies replaces it.
    auto largest = -1000.0;
    // Rounding up keeps the first bin at or above 20 Hz: 20 / 0.732 = 27.3 gives bin 28.
    for (int bin = static_cast<int> (std::ceil (lowestAliasHz / binWidth)); bin < static_cast<int> (bins.size()); ++bin)
    {
        if (nearHarmonic (bin, binWidth, setup.frequency) || bins[static_cast<size_t> (bin)] <= largest)
            continue;

        largest = bins[static_cast<size_t> (bin)];
        result.largestAliasHz = bin * binWidth;
    }

    // Both levels are in dBFS, so the difference is relative: -120 against a fundamental of -10
    // gives -110 dB.
    result.largestAliasDb = largest - result.fundamentalDb;
    return result;
}
