#include "DemoSignal.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double beatsPerMinute = 112.0;

/** A kick: a sine whose pitch falls from 150 Hz to 45 Hz, with a fast click. */
float kick (double t)
{
    if (t < 0.0 || t > 0.6)
        return 0.0f;

    const auto phase = twoPi * (45.0 * t + (150.0 - 45.0) * (1.0 - std::exp (-t * 28.0)) / 28.0);
    return static_cast<float> (std::sin (phase) * std::exp (-t * 7.0) + 0.3 * std::exp (-t * 400.0));
}

/** A snare: a 190 Hz body and a noise burst. */
float snare (double t, juce::Random& random)
{
    if (t < 0.0 || t > 0.35)
        return 0.0f;

    const auto body = std::sin (twoPi * 190.0 * t) * std::exp (-t * 30.0);
    const auto noise = (random.nextFloat() * 2.0 - 1.0) * std::exp (-t * 16.0);
    return static_cast<float> (0.5 * body + 0.6 * noise);
}

/** A closed hat: bright noise, differenced to remove its low end. */
float hat (double t, float noiseNow, float noiseBefore)
{
    if (t < 0.0 || t > 0.08)
        return 0.0f;

    return static_cast<float> ((noiseNow - noiseBefore) * 0.5 * std::exp (-t * 60.0));
}

/** A bass note: a soft square-ish wave with a plucked envelope. */
float bass (double t, double frequency, double length)
{
    if (t < 0.0 || t > length)
        return 0.0f;

    const auto phase = twoPi * frequency * t;
    const auto tone = std::sin (phase) + 0.3 * std::sin (3.0 * phase) + 0.12 * std::sin (5.0 * phase);
    const auto envelope = (1.0 - std::exp (-t * 300.0)) * std::exp (-t * 2.5) * std::min (1.0, (length - t) * 80.0);
    return static_cast<float> (tone * envelope);
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds)
{
    const auto numSamples = static_cast<int> (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random snareNoise (7), hatNoise (11);

    const auto beat = 60.0 / beatsPerMinute;
    const double bassLine[] = { 41.2, 41.2, 49.0, 55.0, 41.2, 61.7, 55.0, 49.0 }; // E1 ... in eighths
    float previousHatNoise = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto time = i / sampleRate;
        const auto beatPosition = time / beat;
        const auto bar = static_cast<int> (beatPosition / 4.0);
        const auto beatInBar = std::fmod (beatPosition, 4.0);
        const auto eighth = std::fmod (beatPosition, 0.5) * beat;
        const auto eighthIndex = static_cast<int> (beatInBar * 2.0);

        // Kick on 1 and 3 (and a pickup on the last eighth of every second bar).
        auto drums = 0.9f * kick (std::fmod (beatInBar, 2.0) * beat);
        if (bar % 2 == 1 && eighthIndex == 7)
            drums += 0.6f * kick (eighth);

        // Snare on 2 and 4, louder on 4.
        if (beatInBar >= 1.0)
            drums += (beatInBar >= 3.0 ? 0.8f : 0.6f) * snare ((beatInBar >= 3.0 ? beatInBar - 3.0 : beatInBar - 1.0) * beat, snareNoise);

        // Hats on every eighth, accented on the beat.
        const auto noise = hatNoise.nextFloat() * 2.0f - 1.0f;
        const auto hatLevel = eighthIndex % 2 == 0 ? 0.35f : 0.2f;
        const auto hats = hatLevel * hat (eighth, noise, previousHatNoise);
        previousHatNoise = noise;

        const auto bassNote = bassLine[eighthIndex] * (bar % 4 == 3 ? 1.5 : 1.0);
        const auto bassSample = 0.45f * bass (eighth, bassNote, beat * 0.45);

        // A slow swell over the whole demo gives the compressor something to follow.
        const auto swell = static_cast<float> (0.55 + 0.45 * std::sin (twoPi * time / seconds - 1.2));
        const auto mono = swell * (drums + bassSample);

        buffer.setSample (0, i, 0.55f * (mono + 0.8f * hats));
        buffer.setSample (1, i, 0.55f * (mono + 1.2f * hats));
    }

    return buffer;
}
