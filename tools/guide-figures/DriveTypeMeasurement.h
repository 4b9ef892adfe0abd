#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** How a drive type is measured for the user's guide: a sine through a fresh processor at
    mix 100 %, post gain 0 dB and power on, with the drive type and the pre-drive (the DRIVE
    knob) set. */
struct HarmonicSetup
{
    int driveType = 1;
    float preDriveDb = -24.0f;
    double inputLevelDb = -12.0;   // the sine's peak, dBFS
    bool power = true;             // off: the processor passes its input through
    double sampleRate = 48000.0;
    int blockSize = 512;
    double settleSeconds = 0.6;    // rendered before the analysed stretch: compressor and high-pass settle
    int fftOrder = 16;             // the analysed stretch is 2^fftOrder samples
    int periods = 1365;            // whole periods of the sine in the analysed stretch (about 1 kHz)

    double frequency() const { return periods * sampleRate / static_cast<double> (1 << fftOrder); }
};

/** The levels of a sine's harmonics in the processor's output. */
struct HarmonicResult
{
    static constexpr int firstHarmonic = 2, lastHarmonic = 9;

    double fundamentalDbfs = 0.0;
    std::array<double, lastHarmonic - firstHarmonic + 1> harmonicsDb {}; // 2 to 9, dB relative to the fundamental

    double harmonicDb (int harmonic) const { return harmonicsDb[static_cast<size_t> (harmonic - firstHarmonic)]; }
    /** The power of harmonics 2 to 9 together, dB relative to the fundamental. */
    double totalDb() const;
};

/** Renders the sine through a VeltoAudioProcessor (its preset folder under
    `documentsFolder`), then measures channel 0's last 2^fftOrder samples: a Hann window over
    a whole number of periods puts every harmonic on an FFT bin of its own. */
HarmonicResult measureHarmonics (const HarmonicSetup& setup, const juce::File& documentsFolder);

/** One point of a transfer curve: an input sample and the output sample it becomes. */
struct TransferPoint
{
    double input, output;
};

/** The drive type's network curve as the processor applies it at a pre-drive setting: the
    input sample scaled by the pre-drive, through the processor's own network for the drive
    type, then by the output gain the processor sets for post gain 0 dB. Left out: the
    compressor (it only turns the level down) and the 20 Hz high-pass (it takes away the
    curve's offset from zero over a few milliseconds). Inputs from -1 to 1. */
std::vector<TransferPoint> transferCurve (int driveType, float preDriveDb, int points, const juce::File& documentsFolder);

/** The compressor settings of a drive type, as the processor's table holds them. */
struct CompressorSettings
{
    float ratio, attackMs, releaseMs;
};

CompressorSettings compressorSettingsFor (int driveType);
