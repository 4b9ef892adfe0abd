#include "Oversampler.h"

#include "KaiserLowpass.h"

namespace
{
// In units of the base rate: the passband ends at 20/24 of Nyquist, the stopband starts at Nyquist.
constexpr double passbandEdge = 0.5 * 20.0 / 24.0;
constexpr double stopbandEdge = 0.5;
constexpr double stopbandAttenuationDb = 120.0;

float dotProduct (const float* a, const float* b, int length)
{
    float sum0 = 0.0f, sum1 = 0.0f, sum2 = 0.0f, sum3 = 0.0f;
    int i = 0;

    for (; i + 4 <= length; i += 4)
    {
        sum0 += a[i] * b[i];
        sum1 += a[i + 1] * b[i + 1];
        sum2 += a[i + 2] * b[i + 2];
        sum3 += a[i + 3] * b[i + 3];
    }

    for (; i < length; ++i)
        sum0 += a[i] * b[i];

    return (sum0 + sum1) + (sum2 + sum3);
}
} // namespace

Oversampler::Oversampler (int factorToUse, int channelsToResample, int bufferChannels, int maxBlockSize)
    : factor (factorToUse), channels (channelsToResample)
{
    jassert (factor >= 1 && bufferChannels >= channels);

    // A half length that is a whole number of base-rate samples keeps the latency whole.
    const auto transition = (stopbandEdge - passbandEdge) / factor;
    halfLengthInBaseSamples = (kaiserHalfLength (transition, stopbandAttenuationDb) + factor - 1) / factor;
    const auto halfLength = halfLengthInBaseSamples * factor;
    taps = designKaiserLowpass (halfLength, 0.5 * (passbandEdge + stopbandEdge) / factor, stopbandAttenuationDb);

    // Upsampling inserts factor - 1 zeros after each input sample, so output phase p only
    // meets the taps p, p + factor, ...; their gain of `factor` restores the level.
    const auto length = static_cast<int> (taps.size());
    upHistoryLength = (length + factor - 1) / factor;
    phaseTaps.assign (static_cast<size_t> (factor), std::vector<float> (static_cast<size_t> (upHistoryLength), 0.0f));

    for (int phase = 0; phase < factor; ++phase)
        for (int age = 0; age < upHistoryLength; ++age)
            if (const auto tap = phase + age * factor; tap < length)
                phaseTaps[static_cast<size_t> (phase)][static_cast<size_t> (upHistoryLength - 1 - age)] = static_cast<float> (factor) * taps[static_cast<size_t> (tap)];

    states.resize (static_cast<size_t> (channels));
    for (auto& state : states)
    {
        state.upHistory.assign (static_cast<size_t> (2 * upHistoryLength), 0.0f);
        state.downHistory.assign (static_cast<size_t> (2 * length), 0.0f);
    }

    highRate.setSize (bufferChannels, maxBlockSize * factor);
}

juce::AudioBuffer<float>& Oversampler::upsample (const juce::AudioBuffer<float>& input, int numSamples)
{
    highRate.setSize (highRate.getNumChannels(), numSamples * factor, false, false, true);
    highRate.clear();

    for (int channel = 0; channel < channels; ++channel)
    {
        auto& state = states[static_cast<size_t> (channel)];
        const auto* in = input.getReadPointer (channel);
        auto* out = highRate.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            state.upHistory[static_cast<size_t> (state.upPosition)] = in[i];
            state.upHistory[static_cast<size_t> (state.upPosition + upHistoryLength)] = in[i];
            state.upPosition = (state.upPosition + 1) % upHistoryLength;

            // The window from the oldest to the newest sample starts at the next write position.
            const auto* window = state.upHistory.data() + state.upPosition;
            for (int phase = 0; phase < factor; ++phase)
                out[i * factor + phase] = dotProduct (window, phaseTaps[static_cast<size_t> (phase)].data(), upHistoryLength);
        }
    }

    return highRate;
}

void Oversampler::downsample (juce::AudioBuffer<float>& output, int numSamples)
{
    const auto length = static_cast<int> (taps.size());

    for (int channel = 0; channel < channels; ++channel)
    {
        auto& state = states[static_cast<size_t> (channel)];
        const auto* in = highRate.getReadPointer (channel);
        auto* out = output.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            for (int phase = 0; phase < factor; ++phase)
            {
                const auto sample = in[i * factor + phase];
                state.downHistory[static_cast<size_t> (state.downPosition)] = sample;
                state.downHistory[static_cast<size_t> (state.downPosition + length)] = sample;
                state.downPosition = (state.downPosition + 1) % length;

                // Base sample i is the filtered high-rate sample i * factor: taken right after
                // phase 0 arrives, the same phase the upsampler put input sample i on. The taps
                // are symmetric, so oldest-first history against them is the convolution.
                if (phase == 0)
                    out[i] = dotProduct (state.downHistory.data() + state.downPosition, taps.data(), length);
            }
        }
    }
}
