#pragma once

#include <vector>

/** The amplitude spectrum of a stretch of signal under a 7-term Blackman-Harris window,
    whose side lobes (below -180 dB) keep the fundamental from hiding components 150 dB
    under it. */
struct Spectrum
{
    double binWidthHz = 0.0;
    std::vector<double> amplitudeDb; // per bin up to Nyquist: a sine's peak amplitude in dBFS at its bin
    std::vector<double> power;       // per bin, scaled so a sine's bins near its frequency sum to its amplitude squared

    /** Samples must be a power of two long. */
    static Spectrum of (const std::vector<double>& samples, double sampleRate);

    /** Bins on each side of a sine's centre that hold its main lobe. */
    static constexpr int mainLobeHalfWidth = 8;

    /** The amplitude in dBFS of a sine at `frequency`, from the power of its main lobe. */
    double sineLevelDb (double frequency) const;
};
