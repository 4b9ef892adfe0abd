#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds of drums and bass synthesised in code, with real dynamics, so the
    renderer can demonstrate the plug-in without any input file. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds = 8.0);
