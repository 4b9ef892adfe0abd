/*
 * Runs test signals through the plug-in's own processor and reduces the output to numbers.
 * measureHarmonics plays a sine through the complete processor, lets it settle and reads the
 * harmonics from one windowed FFT. transferCurve bypasses the rest of the chain and sends a ramp
 * of input values straight through the model bank. Each call builds its own processor, so no state
 * carries over from one measurement to the next.
 */
#include "DriveTypeMeasurement.h"

#include <plugin/DriveTypeSettings.h>
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <stdexcept>

double HarmonicResult::totalDb() const
{
    double power = 0.0;
    // Levels in dB cannot be added directly, so each is turned into a power first. Eight harmonics
    // at -40 dB sum to 0.0008, which is -31 dB.
    for (const auto db : harmonicsDb)
        power += std::pow (10.0, db / 10.0);
    return 10.0 * std::log10 (power);
}

HarmonicResult measureHarmonics (const HarmonicSetup& setup, const juce::File& documentsFolder)
{
    const auto analysed = 1 << setup.fftOrder;
    const auto settle = static_cast<int> (setup.settleSeconds * setup.sampleRate);
    // With the defaults, 28800 samples of settling and 65536 analysed make 94336.
    const auto total = settle + analysed;

    VeltoAudioProcessor processor (documentsFolder);
    auto& parameters = *processor.valueTreeState;
    // The settings go in before prepareToPlay so that the processor starts from them.
    setPlainParameterValue (parameters, ParameterIds::driveType, static_cast<float> (setup.driveType));
    setPlainParameterValue (parameters, ParameterIds::preDrive, setup.preDriveDb);
    setPlainParameterValue (parameters, ParameterIds::postGain, 0.0f);
    setPlainParameterValue (parameters, ParameterIds::mix, 100.0f);
    setPlainParameterValue (parameters, ParameterIds::power, setup.power ? 1.0f : 0.0f);

    // Offline, the processor starts at its settings instead of fading in.
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (2, 2, setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);

    const auto amplitude = juce::Decibels::decibelsToGain (setup.inputLevelDb);
    const auto step = 2.0 * juce::MathConstants<double>::pi * setup.frequency() / setup.sampleRate;

    juce::AudioBuffer<float> block (2, setup.blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output (static_cast<size_t> (total));

    for (int start = 0; start < total; start += setup.blockSize)
    {
        // The last block may be shorter: 94336 samples in blocks of 512 leave 128. The buffer is
        // resized to match, reusing its memory, because processBlock takes the length from it.
        const auto count = std::min (setup.blockSize, total - start);
        block.setSize (2, count, false, false, true);
        for (int i = 0; i < count; ++i)
        {
            // The phase follows the running sample index, so the sine continues without a jump
            // from block to block.
            const auto sample = static_cast<float> (amplitude * std::sin (step * (start + i)));
            block.setSample (0, i, sample);
            block.setSample (1, i, sample);
        }
        processor.processBlock (block, midi);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + count, output.begin() + start);
    }
    processor.releaseResources();

    // Hann-windowed: the sine's whole periods make every harmonic fall on its bin, where the
    // window's gain is the same for all of them.
    juce::dsp::FFT fft (setup.fftOrder);
    // JUCE's transform works in place and needs twice the FFT size; afterwards the magnitudes are
    // at the front.
    std::vector<float> data (static_cast<size_t> (2 * analysed), 0.0f);
    for (int i = 0; i < analysed; ++i)
    {
        // Dividing by the full length, not by one less, makes the window periodic, so a sine on a
        // bin spreads only into the two bins beside it.
        const auto window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / analysed);
        data[static_cast<size_t> (i)] = static_cast<float> (window * output[static_cast<size_t> (settle + i)]);
    }
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    // Harmonic k completes k times as many periods, so it sits in bin k * periods: the second in
    // 2730, the ninth in 12285, below the limit of 32768.
    const auto binOf = [&] (int harmonic) { return data[static_cast<size_t> (harmonic * setup.periods)]; };
    const auto fundamental = static_cast<double> (binOf (1));
    if (setup.periods * HarmonicResult::lastHarmonic >= analysed / 2)
        throw std::invalid_argument ("the ninth harmonic lies above Nyquist");

    HarmonicResult result;
    // The Hann window's coherent gain is 1/2: a sine of amplitude A peaks at A N / 4.
    result.fundamentalDbfs = juce::Decibels::gainToDecibels (fundamental * 4.0 / analysed, -400.0);
    // Both magnitudes carry the same window and length factor, which cancels in the ratio. The
    // lower bound keeps an empty bin from reaching log10 as zero.
    for (int harmonic = HarmonicResult::firstHarmonic; harmonic <= HarmonicResult::lastHarmonic; ++harmonic)
        result.harmonicsDb[static_cast<size_t> (harmonic - HarmonicResult::firstHarmonic)]
            = 20.0 * std::log10 (std::max (1.0e-20, static_cast<double> (binOf (harmonic))) / fundamental);
    return result;
}

std::vector<TransferPoint> transferCurve (int driveType, float preDriveDb, int points, const juce::File& documentsFolder)
{
    const auto* settings = findDriveTypeSettings (driveType);
    // The spacing below divides by points - 1, so one point is not enough.
    if (settings == nullptr || points < 2)
        throw std::invalid_argument ("no such drive type");

    // The processor's own model bank, prepared as the processor prepares it.
    VeltoAudioProcessor processor (documentsFolder);
    auto& bank = processor.gatesCompressor;
    // The block size equals the number of points, so the whole ramp goes through in one call.
    bank.prepareToPlay ({ 48000.0, static_cast<juce::uint32> (points), 2 });

    const auto preDriveGain = juce::Decibels::decibelsToGain (static_cast<double> (preDriveDb));
    const auto outputGain = juce::Decibels::decibelsToGain (
        static_cast<double> (outputGainDecibels (0.0f, preDriveDb, settings->positionOffsetDb)));

    juce::AudioBuffer<float> buffer (2, points);
    std::vector<TransferPoint> curve;
    for (int i = 0; i < points; ++i)
    {
        // Runs from exactly -1 to 1. The curve keeps this plain value while the buffer gets the
        // driven one, which may pass full scale: at +6 dB an input of 1 becomes about 2.
        const auto input = -1.0 + 2.0 * i / (points - 1);
        curve.push_back ({ input, 0.0 });
        buffer.setSample (0, i, static_cast<float> (input * preDriveGain));
        buffer.setSample (1, i, static_cast<float> (input * preDriveGain));
    }

    juce::MidiBuffer midi;
    bank.processLocal (buffer, midi, driveType);

    // The bank has overwritten the buffer with its output, and the channels were fed alike, so
    // channel 0 is enough.
    for (int i = 0; i < points; ++i)
        curve[static_cast<size_t> (i)].output = buffer.getSample (0, i) * outputGain;
    return curve;
}

CompressorSettings compressorSettingsFor (int driveType)
{
    const auto* settings = findDriveTypeSettings (driveType);
    if (settings == nullptr)
        throw std::invalid_argument ("no such drive type");
    // Filled by position, so the order must follow the fields of CompressorSettings.
    return { settings->ratio, settings->attackMs, settings->releaseMs };
}
