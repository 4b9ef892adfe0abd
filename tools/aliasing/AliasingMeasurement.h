#pragma once

#include "Spectrum.h"

#include <juce_core/juce_core.h>

/** A steady sine through the plug-in, to see what its drive stage folds back below Nyquist. */
struct AliasingSetup
{
    double sampleRate = 48000.0;
    double frequency = 5000.0;
    double levelDb = -6.0;
    int driveType = 6;
    float preDriveDb = -15.0f;
    bool power = true;             // off: the input passes through, which leaves only the resampler to measure
    double seconds = 2.0;          // rendered; the analysis takes the end, after the compressor has settled
    int analysisLength = 1 << 16;  // samples, a power of two
    int blockSize = 512;
};

struct AliasingResult
{
    int oversampling = 1;
    double fundamentalDb = 0.0;    // dBFS
    double largestAliasDb = 0.0;   // relative to the fundamental
    double largestAliasHz = 0.0;
    double renderSeconds = 0.0;    // wall-clock time of the render
    Spectrum spectrum;             // of the analysed stretch of channel 0
};

/** Renders the sine through a fresh processor (its preset folder under `documentsFolder`)
    with the renderer's own oversampled run, and measures the fundamental and the largest
    component that is not a harmonic of it: anything else a memoryless stage makes from
    a sine is aliasing. */
AliasingResult measureAliasing (const AliasingSetup& setup, int oversampling, const juce::File& documentsFolder);
