/*
 * Computes single samples of drum and bass sounds from the time since the note began. The
 * functions keep no state, so the caller passes in the random generator and the hat's previous
 * noise value.
 */
#include "DemoVoices.h"

#include <cmath>

namespace DemoVoices
{
float kick (double t)
{
    if (t < 0.0 || t > 0.6)
        return 0.0f;

    // The phase is the integral of the pitch 45 + 105 * exp(-28 t) Hz; multiplying the momentary
    // pitch by t would distort the sweep.
    const auto phase = twoPi * (45.0 * t + (150.0 - 45.0) * (1.0 - std::exp (-t * 28.0)) / 28.0);
    return static_cast<float> (std::sin (phase) * std::exp (-t * 7.0) + 0.3 * std::exp (-t * 400.0));
}

float snare (double t, juce::Random& random)
{
    if (t < 0.0 || t > 0.35)
        return 0.0f;

    const auto body = std::sin (twoPi * 190.0 * t) * std::exp (-t * 30.0);
    const auto noise = (random.nextFloat() * 2.0 - 1.0) * std::exp (-t * 16.0);
    return static_cast<float> (0.5 * body + 0.6 * noise);
}

float hat (double t, float noiseNow, float noiseBefore)
{
    if (t < 0.0 || t > 0.08)
        return 0.0f;

    return static_cast<float> ((noiseNow - noiseBefore) * 0.5 * std::exp (-t * 60.0));
}

float bass (double t, double frequency, double length)
{
    if (t < 0.0 || t > length)
        return 0.0f;

    const auto phase = twoPi * frequency * t;
    const auto tone = std::sin (phase) + 0.3 * std::sin (3.0 * phase) + 0.12 * std::sin (5.0 * phase);
    // The last 1/80 s (12.5 ms) ramps down to zero, so the note ends without a click.
    const auto envelope = (1.0 - std::exp (-t * 300.0)) * std::exp (-t * 2.5) * std::min (1.0, (length - t) * 80.0);
    return static_cast<float> (tone * envelope);
}
} // namespace DemoVoices
