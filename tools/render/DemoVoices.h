#pragma once

#include <juce_core/juce_core.h>

/** The synthesised instruments of the demo and of the preset tool's test material. Each
    takes the time since its note began, in seconds, and is silent outside its length. */
namespace DemoVoices
{
inline constexpr double twoPi = 6.283185307179586;

/** A kick: a sine whose pitch falls from 150 Hz to 45 Hz, with a fast click. */
float kick (double t);

/** A snare: a 190 Hz body and a noise burst. */
float snare (double t, juce::Random& random);

/** A closed hat: bright noise, differenced to remove its low end. */
float hat (double t, float noiseNow, float noiseBefore);

/** A bass note: a soft square-ish wave with a plucked envelope. */
float bass (double t, double frequency, double length);
} // namespace DemoVoices
