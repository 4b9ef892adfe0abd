#include "DemoSignal.h"

#include "DemoVoices.h"

#include <cmath>

namespace
{
constexpr double beatsPerMinute = 112.0;
} // namespace

using namespace DemoVoices;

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
