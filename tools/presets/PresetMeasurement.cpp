#include "PresetMeasurement.h"

#include "TestMaterial.h"

#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <presets/PresetManager.h>
#include <tools/render/GainReductionProbe.h>
#include <tools/render/LevelMeter.h>

#include <algorithm>
#include <complex>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms
constexpr double toneFrequency = 110.0;
constexpr double twoPi = 6.283185307179586;

/** Runs buffer through the processor in blocks, in place; the probe, when given, follows
    the compressor on the input. */
void processInBlocks (VeltoAudioProcessor& processor, juce::AudioBuffer<float>& buffer, GainReductionProbe* probe)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto count = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);

        if (probe != nullptr)
            probe->process (block);

        processor.processBlock (block, midi);
    }
}

/** Harmonics 2 and up relative to the fundamental, in dB, over a whole number of periods. */
double harmonicsRelativeToFundamentalDb (const float* samples, int numSamples)
{
    auto powerAt = [&] (double frequency)
    {
        std::complex<double> sum;
        for (int i = 0; i < numSamples; ++i)
            sum += static_cast<double> (samples[i]) * std::polar (1.0, -twoPi * frequency * i / sampleRate);
        return std::norm (sum);
    };

    const auto fundamental = powerAt (toneFrequency);
    double harmonics = 0.0;

    for (int harmonic = 2; harmonic * toneFrequency < 20000.0; ++harmonic)
        harmonics += powerAt (harmonic * toneFrequency);

    return 10.0 * std::log10 (std::max (harmonics, 1.0e-30) / std::max (fundamental, 1.0e-30));
}
} // namespace

PresetMeasurement measurePreset (const juce::File& presetFile, Material material)
{
    const juce::TemporaryFile scratch;
    PresetMeasurement result {};

    {
        VeltoAudioProcessor processor (scratch.getFile());
        processor.presetManager->loadPreset (presetFile);

        auto audio = makeTestMaterial (material, sampleRate);
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, blockSize);

        LevelMeter input, output;
        input.add (audio);

        const auto preDrive = processor.valueTreeState->getRawParameterValue (ParameterIds::preDrive)->load();
        const auto driveType = static_cast<int> (processor.valueTreeState->getRawParameterValue (ParameterIds::driveType)->load());
        GainReductionProbe probe;
        probe.prepare (sampleRate, blockSize, audio.getNumChannels(), preDrive, driveType);

        processInBlocks (processor, audio, &probe);
        output.add (audio);

        auto reductions = probe.blockReductionsDb();
        std::sort (reductions.begin(), reductions.end());
        const auto percentile = [&reductions] (double fraction) { return reductions[static_cast<size_t> (fraction * static_cast<double> (reductions.size() - 1))]; };
        result.lowReductionDb = percentile (0.25);
        result.highReductionDb = percentile (0.95);
        result.peakReductionDb = probe.largestReductionDb();
        result.levelChangeDb = static_cast<float> (output.rmsDb() - input.rmsDb());

        // A steady sine at the material's RMS level; the last whole second is analysed.
        const auto amplitude = juce::Decibels::decibelsToGain (input.rmsDb()) * std::sqrt (2.0);
        juce::AudioBuffer<float> tone (2, static_cast<int> (sampleRate) * 3);

        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i, static_cast<float> (amplitude * std::sin (twoPi * toneFrequency * i / sampleRate)));

        processor.reset();
        processInBlocks (processor, tone, nullptr);
        const auto lastSecond = static_cast<int> (sampleRate);
        result.harmonicsDb = static_cast<float> (harmonicsRelativeToFundamentalDb (tone.getReadPointer (0, tone.getNumSamples() - lastSecond), lastSecond));
    }

    scratch.getFile().deleteRecursively();
    return result;
}
