#pragma once

#include "FactoryPresetTable.h"

#include <juce_core/juce_core.h>

/** What a preset does to its material, measured through the plug-in at 48 kHz. */
struct PresetMeasurement
{
    // The compressor's deepest reduction in each 10 ms block: the range most blocks lie in
    // (25th to 95th percentile) and the deepest of all.
    float lowReductionDb, highReductionDb, peakReductionDb;
    float levelChangeDb;      // output RMS minus input RMS
    float harmonicsDb;        // harmonics 2 and up of a 110 Hz sine at the material's RMS level, relative to its fundamental
};

/** Loads the preset file into a fresh processor (as the preset selector does) and measures
    it on the material. */
PresetMeasurement measurePreset (const juce::File& presetFile, Material material);
