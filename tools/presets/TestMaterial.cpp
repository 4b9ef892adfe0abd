/*
 * Synthesises the audio that presets are measured on, as stereo buffers computed sample by sample
 * from the time since the start. makeTestMaterial has makeSingle allocate a buffer and run one
 * generator, or for the full mix sums four separately levelled ones, and then sets the final peak.
 * The generators share one tempo and derive bar, beat and note from the sample index, so a longer
 * buffer only continues the pattern. Random generators have fixed seeds and are created anew in
 * each call, which makes repeated calls with the same arguments give the same samples.
 */
#include "TestMaterial.h"

#include <tools/render/DemoVoices.h>

#include <cmath>

namespace
{
using DemoVoices::twoPi;
constexpr double beatsPerMinute = 112.0;
// Seconds per beat, about 0.536. Eight seconds hold about 14.9 beats, so the default length ends
// shortly before the fourth bar is complete.
constexpr double beat = 60.0 / beatsPerMinute;

/** A harmonic tone shaped by a vowel's formants: the sung-like line and the chords. */
double formantTone (double phase, double fundamental, double brightness)
{
    // Formants of an open "ah": centre frequency and bandwidth in Hz.
    constexpr double formants[3][2] = { { 700.0, 130.0 }, { 1220.0, 90.0 }, { 2600.0, 160.0 } };
    double sum = 0.0;

    // Stops at 40 harmonics or 12 kHz, whichever comes first: 220 Hz reaches 8.8 kHz with all 40,
    // while 329.6 Hz stops after the 36th.
    for (int harmonic = 1; harmonic <= 40; ++harmonic)
    {
        const auto frequency = fundamental * harmonic;

        if (frequency > 12000.0)
            break;

        auto weight = 0.25; // the source between the formants
        for (const auto& formant : formants)
        {
            // Distance from the formant's centre in bandwidths: a harmonic at 700 Hz gains 1.0
            // from the first formant, one at 830 Hz gains 0.5.
            const auto detune = (frequency - formant[0]) / formant[1];
            weight += 1.0 / (1.0 + detune * detune);
        }

        // The pitch comes from phase alone; fundamental only selects the formant weights. A larger
        // brightness makes the upper harmonics fall faster: the second is scaled by 0.44 at 1.2
        // and by 0.33 at 1.6.
        sum += weight * std::pow (static_cast<double> (harmonic), -brightness) * std::sin (phase * harmonic);
    }

    return sum;
}

void drumLoop (juce::AudioBuffer<float>& out, double sampleRate)
{
    // Separate generators keep the hat's noise sequence independent of how many values the snare
    // draws.
    juce::Random snareNoise (3), hatNoise (5);
    float previousNoise = 0.0f;
    const double accents[8] = { 1.0, 0.55, 0.8, 0.6, 0.95, 0.5, 0.85, 0.7 };

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto time = i / sampleRate;
        const auto position = time / beat;
        const auto bar = static_cast<int> (position / 4.0);
        const auto inBar = std::fmod (position, 4.0);
        const auto eighth = static_cast<int> (inBar * 2.0);
        // Seconds since the last eighth note began, the form in which the voices take their time.
        const auto sinceEighth = std::fmod (position, 0.5) * beat;

        // The kick restarts on beats 1 and 3, because the position in the bar is folded to two
        // beats.
        auto drums = 0.9 * DemoVoices::kick (std::fmod (inBar, 2.0) * beat);
        // Every second bar adds a softer kick halfway through beat 3: eighth 5 starts 2.5 beats
        // into the bar.
        if (eighth == 5 && bar % 2 == 1)
            drums += 0.55 * DemoVoices::kick (sinceEighth);
        // The snare starts on beat 2 and restarts louder on beat 4. Before beat 2 it is not
        // called, so its noise generator does not advance there.
        if (inBar >= 1.0)
            drums += (inBar >= 3.0 ? 0.85 : 0.65) * DemoVoices::snare ((inBar >= 3.0 ? inBar - 3.0 : inBar - 1.0) * beat, snareNoise);

        const auto noise = hatNoise.nextFloat() * 2.0f - 1.0f;
        const auto hats = 0.4 * accents[eighth] * DemoVoices::hat (sinceEighth, noise, previousNoise);
        previousNoise = noise;

        // The hats sit slightly to the right, at 0.8 against 1.2, so the two channels differ.
        out.setSample (0, i, static_cast<float> (drums + 0.8 * hats));
        out.setSample (1, i, static_cast<float> (drums + 1.2 * hats));
    }
}

void bassLine (juce::AudioBuffer<float>& out, double sampleRate)
{
    const double notes[8] = { 41.2, 41.2, 49.0, 55.0, 41.2, 61.7, 55.0, 49.0 };
    const double velocities[8] = { 1.0, 0.6, 0.85, 0.7, 0.95, 0.55, 0.8, 0.65 };

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto position = i / sampleRate / beat;
        const auto eighth = static_cast<int> (std::fmod (position, 4.0) * 2.0);
        const auto bar = static_cast<int> (position / 4.0);
        const auto sinceEighth = std::fmod (position, 0.5) * beat;
        // Every fourth bar plays the same pattern a fifth higher, for example 61.8 Hz instead of
        // 41.2 Hz.
        const auto note = notes[eighth] * (bar % 4 == 3 ? 1.5 : 1.0);
        // The last argument is about 0.241 s, a little less than the 0.268 s of an eighth note.
        const auto sample = static_cast<float> (velocities[eighth] * DemoVoices::bass (sinceEighth, note, beat * 0.45));
        out.setSample (0, i, sample);
        out.setSample (1, i, sample);
    }
}

/** Notes of one line: start and length in beats, pitch in Hz, loudness. */
struct Note
{
    double start, length, frequency, level;
};

void sungTone (juce::AudioBuffer<float>& out, double sampleRate)
{
    // A phrase of two bars, sung twice, the second time louder.
    const Note phrase[] = { { 0.0, 1.5, 220.0, 0.7 }, { 1.5, 0.5, 246.9, 0.5 }, { 2.0, 2.0, 261.6, 0.9 },
                            { 4.0, 1.0, 329.6, 1.0 }, { 5.0, 1.0, 293.7, 0.6 }, { 6.0, 1.75, 261.6, 0.75 } };
    juce::Random breath (9);
    // Accumulated across samples and notes rather than computed from t, so that vibrato and note
    // changes bend the pitch without a jump in the waveform.
    double phase = 0.0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto time = i / sampleRate;
        // Folds time into the phrase of eight beats. The last note ends at 7.75, which leaves a
        // quarter beat of silence before the repeat.
        const auto position = std::fmod (time / beat, 8.0);
        const auto repeatLevel = time / beat >= 8.0 ? 1.0 : 0.6;
        double sample = 0.0;

        for (const auto& note : phrase)
        {
            const auto t = (position - note.start) * beat;
            const auto length = note.length * beat;

            if (t < 0.0 || t > length)
                continue;

            // Vibrato of 0.6 % at 5.5 Hz that fades in over the first half second of a note.
            const auto vibrato = 1.0 + 0.006 * std::sin (twoPi * 5.5 * t) * std::min (1.0, t * 2.0);
            phase += twoPi * note.frequency * vibrato / sampleRate;
            // Rises in 40 ms, falls to zero over the last 83 ms and sinks by up to a quarter in
            // between. Both ends are zero, so notes join without clicks.
            const auto envelope = std::min (1.0, t * 25.0) * std::min (1.0, (length - t) * 12.0) * (1.0 - 0.25 * t / length);
            // Assigned, not added: the line has one voice, and where two notes touch the later one
            // wins at zero level.
            sample = note.level * repeatLevel * envelope * (formantTone (phase, note.frequency, 1.2) + 0.05 * (breath.nextFloat() - 0.5));
        }

        out.setSample (0, i, static_cast<float> (sample));
        out.setSample (1, i, static_cast<float> (sample));
    }
}

void guitarChords (juce::AudioBuffer<float>& out, double sampleRate)
{
    // E minor, C, G, D: one strum per beat, accented on 1, each string a little later.
    const double chords[4][4] = { { 82.4, 123.5, 164.8, 196.0 }, { 130.8, 164.8, 196.0, 261.6 },
                                  { 98.0, 146.8, 196.0, 246.9 }, { 146.8, 220.0, 293.7, 370.0 } };
    const double strumLevels[4] = { 1.0, 0.55, 0.8, 0.6 };

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto position = i / sampleRate / beat;
        const auto bar = static_cast<int> (position / 4.0) % 4;
        const auto beatInBar = static_cast<int> (std::fmod (position, 4.0));
        const auto sinceBeat = std::fmod (position, 1.0) * beat;
        double left = 0.0, right = 0.0;

        for (int string = 0; string < 4; ++string)
        {
            // The strings enter 0, 12, 24 and 36 ms after the beat; a string is silent until its
            // turn.
            const auto t = sinceBeat - 0.012 * string;

            if (t < 0.0)
                continue;

            const auto frequency = chords[bar][string];
            // The attack reaches 63 % in 2.5 ms, and the decay leaves about a fifth of the level
            // when the next strum begins.
            const auto envelope = strumLevels[beatInBar] * (1.0 - std::exp (-t * 400.0)) * std::exp (-t * 3.0);
            // With a fixed pitch the phase can come straight from t, so each string starts its
            // strum at phase zero.
            const auto tone = envelope * formantTone (twoPi * frequency * t, frequency, 1.6);
            left += (string % 2 == 0 ? 0.6 : 0.4) * tone;
            right += (string % 2 == 0 ? 0.4 : 0.6) * tone;
        }

        out.setSample (0, i, static_cast<float> (left));
        out.setSample (1, i, static_cast<float> (right));
    }
}

// Takes the peak over both channels and applies one gain, which preserves the stereo balance. A
// silent buffer is left alone, since its peak of zero would be a divisor.
void normalisePeak (juce::AudioBuffer<float>& buffer, float peakDb)
{
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());

    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
}

juce::AudioBuffer<float> makeSingle (Material material, double sampleRate, int numSamples)
{
    // The samples start out uninitialised. Each generator sets all of them in both channels, but
    // fullMix sets none, so its caller must clear the buffer before use.
    juce::AudioBuffer<float> buffer (2, numSamples);

    switch (material)
    {
        case Material::drumLoop: drumLoop (buffer, sampleRate); break;
        case Material::bassLine: bassLine (buffer, sampleRate); break;
        case Material::sungTone: sungTone (buffer, sampleRate); break;
        case Material::guitarChords: guitarChords (buffer, sampleRate); break;
        case Material::fullMix: break;
    }

    return buffer;
}
} // namespace

juce::AudioBuffer<float> makeTestMaterial (Material material, double sampleRate, double seconds)
{
    const auto numSamples = static_cast<int> (sampleRate * seconds);
    auto buffer = makeSingle (material, sampleRate, numSamples);

    if (material == Material::fullMix)
    {
        // Needed because the parts are added to what the buffer already holds.
        buffer.clear();
        const std::pair<Material, float> parts[] = { { Material::drumLoop, 0.0f }, { Material::bassLine, -4.0f },
                                                     { Material::sungTone, -6.0f }, { Material::guitarChords, -10.0f } };

        for (const auto& [part, levelDb] : parts)
        {
            auto single = makeSingle (part, sampleRate, numSamples);
            // Levelling each part by its own peak makes the balance independent of the generators'
            // raw loudness. The peaks become about 1.0, 0.63, 0.5 and 0.32, whose sum can exceed
            // full scale until the final normalisation.
            normalisePeak (single, levelDb);

            for (int channel = 0; channel < 2; ++channel)
                buffer.addFrom (channel, 0, single, channel, 0, numSamples);
        }
    }

    normalisePeak (buffer, -3.0f);
    return buffer;
}
