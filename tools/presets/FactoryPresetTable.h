#pragma once

#include <vector>

/** The test material a preset is designed and measured on. */
enum class Material
{
    drumLoop,     // kick, snare and hats at 112 bpm with accents
    bassLine,     // a plucked bass line, E1 to B1
    sungTone,     // a sung-like vowel line with vibrato, A3 to E4
    guitarChords, // strummed harmonic chords, E2 to E4
    fullMix       // the three above together
};

/** One factory preset: where it lives in the library, what it is for, and its settings. */
struct FactoryPresetDesign
{
    const char* folder;  // sub-folder below Factory
    const char* name;    // file name without extension, as the selector shows it
    const char* purpose; // one line for the guide's table (docs/guide.md)
    Material material;
    float preDrive;      // dB, -48 to -15
    float postGain;      // dB, -24 to 24
    float mix;           // percent, 0 to 100
    int driveType;       // 1 (slow) to 6 (fast)
};

/** The whole factory library, in the order the guide lists it. */
const std::vector<FactoryPresetDesign>& factoryPresetTable();

const char* materialName (Material material);
