/*
 * Loads a preset into a processor and measures it in two runs. The first plays the test material:
 * a probe follows the gain reduction on the input while two meters compare the level before and
 * after. The second plays a steady sine at the input level found in the first, and its output
 * gives the strength of the harmonics, so the runs cannot change places.
 */
#include "PresetMeasurement.h"

#include "TestMaterial.h"

#include <plugin/EditorSettings.h>
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <presets/PresetManager.h>
#include <tools/render/AlignedRun.h>
#include <tools/render/GainReductionProbe.h>
#include <tools/render/LevelMeter.h>

#include <algorithm>
#include <complex>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms
// One second holds exactly 110 periods, so the fundamental and its harmonics do not leak into each
// other in the analysis. A single period is about 436.4 samples, so an arbitrary length would not
// do.
constexpr double toneFrequency = 110.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** Harmonics 2 and up relative to the fundamental, in dB, over a whole number of periods. */
double harmonicsRelativeToFundamentalDb (const float* samples, int numSamples)
{
    // Correlates the samples with one frequency, as a single DFT bin does. The result grows with
    // the number of samples, which cancels out in the ratio below.
    auto powerAt = [&] (double frequency)
    {
        std::complex<double> sum;
        for (int i = 0; i < numSamples; ++i)
            sum += static_cast<double> (samples[i]) * std::polar (1.0, -twoPi * frequency * i / sampleRate);
        return std::norm (sum);
    };

    const auto fundamental = powerAt (toneFrequency);
    double harmonics = 0.0;

    // Runs from harmonic 2 to 181 (19910 Hz); the next would be 20020 Hz.
    for (int harmonic = 2; harmonic * toneFrequency < 20000.0; ++harmonic)
        harmonics += powerAt (harmonic * toneFrequency);

    // These are powers, hence the factor 10: harmonics at a hundredth of the fundamental give -20
    // dB. The floors keep silence from dividing by zero or taking the logarithm of zero.
    return 10.0 * std::log10 (std::max (harmonics, 1.0e-30) / std::max (fundamental, 1.0e-30));
}
} // namespace

PresetMeasurement measurePreset (const juce::File& presetFile, Material material)
{
    // Declared before the processor, so it is destroyed after it.
    const EditorSettings::ScopedSandbox scratch ("korva-presets");
    VeltoAudioProcessor processor (scratch.documents());
    processor.presetManager->loadPreset (presetFile);

    const auto audio = makeTestMaterial (material, sampleRate);
    const auto channels = audio.getNumChannels();
    const AlignedRunSettings inBlocksOf10ms { blockSize, 1 };

    LevelMeter input, output;
    input.add (audio);

    // Read after the preset is loaded, so the probe works with the preset's own drive settings.
    const auto preDrive = processor.valueTreeState->getRawParameterValue (ParameterIds::preDrive)->load();
    const auto driveType = static_cast<int> (processor.valueTreeState->getRawParameterValue (ParameterIds::driveType)->load());
    GainReductionProbe probe;
    probe.prepare (sampleRate, blockSize, channels, preDrive, driveType);

    runAligned (
        processor, channels, sampleRate, audio.getNumSamples(), inBlocksOf10ms,
        [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count)
        {
            for (int channel = 0; channel < channels; ++channel)
                block.copyFrom (channel, 0, audio, channel, static_cast<int> (position), count);
            // The probe gets the input just copied in, not what the processor makes of it.
            probe.process (block);
            return count;
        },
        [&] (const juce::AudioBuffer<float>& block) { output.add (block); });

    PresetMeasurement result {};
    auto reductions = probe.blockReductionsDb();
    // The percentiles index into the list, so it must be in ascending order. With 101 blocks, 0.25
    // picks index 25; fractions of an index are cut off. At least one block is needed.
    std::sort (reductions.begin(), reductions.end());
    const auto percentile = [&reductions] (double fraction) { return reductions[static_cast<size_t> (fraction * static_cast<double> (reductions.size() - 1))]; };
    result.lowReductionDb = percentile (0.25);
    result.highReductionDb = percentile (0.95);
    result.peakReductionDb = probe.largestReductionDb();
    // Positive when the preset makes the material louder: -20 dB in and -18 dB out give +2.
    result.levelChangeDb = static_cast<float> (output.rmsDb() - input.rmsDb());

    // A steady sine at the material's RMS level, through the processor prepared afresh; the
    // last whole second is analysed.
    const auto amplitude = juce::Decibels::decibelsToGain (input.rmsDb()) * std::sqrt (2.0);
    // The two seconds before the analysed one give the compressor time to settle.
    const juce::int64 toneLength = static_cast<juce::int64> (sampleRate) * 3;
    std::vector<float> tone;
    tone.reserve (static_cast<size_t> (toneLength));

    runAligned (
        processor, channels, sampleRate, toneLength, inBlocksOf10ms,
        [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                // Counting from the run's position keeps the phase continuous across blocks. A
                // sine's peak is the square root of 2 times its RMS, so a level of -20 dB needs a
                // peak of about 0.141.
                const auto sample = static_cast<float> (amplitude * std::sin (twoPi * toneFrequency * static_cast<double> (position + i) / sampleRate));
                for (int channel = 0; channel < channels; ++channel)
                    block.setSample (channel, i, sample);
            }
            return count;
        },
        [&] (const juce::AudioBuffer<float>& block)
        {
            // One channel is enough, as all of them are fed the same sine.
            tone.insert (tone.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        });

    const auto lastSecond = static_cast<int> (sampleRate);
    result.harmonicsDb = static_cast<float> (harmonicsRelativeToFundamentalDb (tone.data() + tone.size() - static_cast<size_t> (lastSecond), lastSecond));
    return result;
}
