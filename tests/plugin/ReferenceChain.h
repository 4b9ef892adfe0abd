#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

/** An independent, sample-by-sample model of the plug-in's signal chain, written from
    the chain's description rather than from the plug-in's code, to check its arithmetic. */
class ReferenceChain
{
public:
    struct Settings
    {
        float preDriveDb = -36.0f;
        float postGainDb = 0.0f;
        float mixPercent = 100.0f;
        int driveType = 1;
    };

    /** What the last process() saw at the chain's inner points, per sample as the mean
        over the channels: entering the compressor, leaving it, and leaving the high-pass. */
    std::vector<float> compressorInputMean, compressorOutputMean, highPassOutputMean;

    /** The smallest gain the compressor has applied so far (1 while it has not acted). */
    float lowestCompressorGain = 1.0f;

    /** The neural stage: (channel, drive type, sample) to sample, for every channel. */
    std::function<float (int channel, int driveType, float sample)> neuralStage = [] (int, int, float sample) { return sample; };

    ReferenceChain (double sampleRateToUse, int channelsToUse)
        : sampleRate (sampleRateToUse), channels (channelsToUse), envelopes (static_cast<size_t> (channelsToUse), 0.0f),
          filterStates (2, 0.0f)
    {
        /* Coefficients of a first-order 20 Hz high-pass. At 48 kHz n is about 0.00131, giving
           roughly 0.9987, -0.9987 and -0.9974. */
        const auto n = std::tan (3.14159265358979323846f * 20.0f / static_cast<float> (sampleRate));
        const auto a0Inverse = 1.0f / (n + 1.0f);
        highPass[0] = a0Inverse;
        highPass[1] = -1.0f * a0Inverse;
        highPass[2] = (n - 1.0f) * a0Inverse;
        /* Gain changes take 50 ms: 2400 steps at 48 kHz. */
        rampSteps = static_cast<int> (std::floor (0.05 * sampleRate));
    }

    /** Starts every gain at its target for these settings instead of ramping up from
        silence, as an offline render's first block does. */
    void startAtTargets (const Settings& settings)
    {
        setGainTargets (settings);

        for (auto* ramp : { &preDrive, &output, &dry, &wet })
            ramp->jumpToTarget();
    }

    /** Processes one block in place, [channel][sample]. */
    void process (std::vector<std::vector<float>>& block, const Settings& settings)
    {
        static const float releases[] = { 20, 10, 8, 6, 3, 1 };
        static const float ratios[] = { 2, 3, 4, 6, 8, 10 };
        static const float attacks[] = { 25, 15, 9, 7, 4, 1 };
        const auto row = static_cast<size_t> (settings.driveType - 1);

        setGainTargets (settings);

        const auto threshold = toGain (-(64.0f + settings.preDriveDb), -200.0f);
        const auto exponent = 1.0f / ratios[row] - 1.0f;
        const auto expFactor = -2.0 * 3.14159265358979323846 * 1000.0 / sampleRate;
        const auto attack = static_cast<float> (std::exp (expFactor / attacks[row]));
        const auto release = static_cast<float> (std::exp (expFactor / releases[row]));

        const auto numSamples = block.empty() ? 0 : block[0].size();
        compressorInputMean.assign (numSamples, 0.0f);
        compressorOutputMean.assign (numSamples, 0.0f);
        highPassOutputMean.assign (numSamples, 0.0f);
        const auto share = 1.0f / static_cast<float> (channels);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto preGain = preDrive.next();
            const auto wetGain = wet.next();
            const auto outputGain = output.next();
            const auto dryGain = dry.next();

            for (int c = 0; c < channels; ++c)
            {
                const auto input = block[static_cast<size_t> (c)][i];
                auto x = input * preGain;
                compressorInputMean[i] += x * share;

                auto& envelope = envelopes[static_cast<size_t> (c)];
                const auto level = std::abs (x);
                envelope = level + (level > envelope ? attack : release) * (envelope - level);
                const auto compressorGain = envelope < threshold ? 1.0f : std::pow (envelope * (1.0f / threshold), exponent);
                lowestCompressorGain = std::min (lowestCompressorGain, compressorGain);
                x *= compressorGain;
                compressorOutputMean[i] += x * share;

                x = neuralStage (c, settings.driveType, x);

                if (c < 2 && channels >= 2)
                {
                    auto& state = filterStates[static_cast<size_t> (c)];
                    const auto y = highPass[0] * x + state;
                    state = highPass[1] * x - highPass[2] * y;
                    x = y;
                }
                highPassOutputMean[i] += x * share;

                block[static_cast<size_t> (c)][i] = x * wetGain * outputGain + input * dryGain;
            }
        }
    }

    void setGainTargets (const Settings& settings)
    {
        static const double offsets[] = { -6.6, -6.2, -5.8, -4.2, -2.2, 0.0 };
        const auto offset = offsets[static_cast<size_t> (settings.driveType - 1)];
        preDrive.setTarget (toGain (settings.preDriveDb, -100.0f), rampSteps);
        const auto outputDb = static_cast<double> (settings.postGainDb) - static_cast<double> (settings.preDriveDb) / 1.2 - offset - 4.2;
        output.setTarget (toGain (static_cast<float> (outputDb), -100.0f), rampSteps);
        dry.setTarget (1.0f - settings.mixPercent / 100.0f, rampSteps);
        wet.setTarget (settings.mixPercent / 100.0f, rampSteps);
    }

    static float toGain (float decibels, float floorDb)
    {
        /* At or below the floor the gain is exactly 0, not a tiny number. */
        return decibels > floorDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

private:
    /** A linear ramp that moves to a new target in a fixed number of steps. */
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0;

        void setTarget (float newTarget, int steps)
        {
            /* process() sets its targets on every block; without this return an unfinished ramp
               would restart each time. */
            if (newTarget == target)
                return;
            target = newTarget;
            remaining = steps;
            /* Starts from the current value, so a new target in mid-ramp causes no jump. */
            step = (target - current) / static_cast<float> (steps);
        }

        void jumpToTarget()
        {
            current = target;
            remaining = 0;
        }

        float next()
        {
            if (remaining <= 0)
                return target;
            --remaining;
            /* The last step lands on the target itself, leaving no rounding error: 0 to 1 in four
               steps gives 0.25, 0.5, 0.75, 1. */
            current = remaining > 0 ? current + step : target;
            return current;
        }
    };

    double sampleRate;
    int channels;
    int rampSteps = 0;
    float highPass[3] {};
    std::vector<float> envelopes, filterStates;
    Ramp preDrive, output, dry, wet;
};
