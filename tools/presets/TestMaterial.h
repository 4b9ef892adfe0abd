#pragma once

#include "FactoryPresetTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Eight seconds (by default) of stereo material of the given kind, synthesised in code and
    deterministic, peaking near -3 dBFS, with the dynamics of real playing (accents, note
    attacks, phrases) so that a compressor has something to do. */
juce::AudioBuffer<float> makeTestMaterial (Material material, double sampleRate, double seconds = 8.0);
