/*
 * Defines what gets rendered and with which input, plus the conversions from plain units to the
 * normalised values that VST3 takes. The other checks share these conversions, so a changed range
 * affects their expected values as well.
 */
#include "RenderCases.h"

#include <cmath>
#include <cstdint>

namespace vst3check
{
std::vector<RenderCase> renderCases()
{
    // One size for each pair of drive type and mix, taken in loop order: type 2 at mix 40 is the
    // fourth pair and becomes "drive2-mix40-block1024". Another type or mix needs another entry,
    // and no size may exceed maxRenderBlockSize.
    const int blockSizes[] = { 64, 512, 480, 1024, 128, 333, 32, 256, 2048, 100, 441, 17 };
    std::vector<RenderCase> cases;
    int next = 0;
    for (int driveType = 1; driveType <= 6; ++driveType)
    {
        for (double mix : { 100.0, 40.0 })
        {
            RenderCase c;
            c.driveType = driveType;
            c.mix = mix;
            c.blockSize = blockSizes[next++];
            c.name = "drive" + std::to_string (driveType) + "-mix" + std::to_string (static_cast<int> (mix))
                     + "-block" + std::to_string (c.blockSize);
            cases.push_back (c);
        }
    }
    for (int blockSize : { 256, 97 })
    {
        RenderCase c;
        c.driveType = 2;
        c.blockSize = blockSize;
        c.changesMidStream = true;
        c.name = "change-block" + std::to_string (blockSize);
        cases.push_back (c);
    }
    return cases;
}

std::vector<float> testSignal (int channel, int length)
{
    const double pi = 3.14159265358979323846;
    const double frequency = channel == 0 ? 110.0 : 347.0;
    // Channel 1 starts from 20264, so the two channels carry different noise.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t> (channel) * 7919u;
    std::vector<float> samples (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, which makes the sequence repeatable.
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits, divided by 2^23 and shifted down, give values from -1 up to just
        // below 1.
        const double white = static_cast<double> (noise >> 8) / 8388608.0 - 1.0;
        // Rises in a straight line from 0.02 to almost 1.2; halfway it is 0.61.
        const double envelope = 0.02 + 1.18 * static_cast<double> (i) / length;
        const double tone = std::sin (2.0 * pi * frequency * i / renderSampleRate);
        samples[static_cast<std::size_t> (i)] = static_cast<float> (envelope * (0.8 * tone + 0.2 * white));
    }
    return samples;
}

// Maps -48 to -15 dB onto 0 to 1. None of these four conversions clamps, so callers must stay
// within the range.
double normalisedPreDrive (double decibels) { return (decibels + 48.0) / 33.0; }
double normalisedPostGain (double decibels) { return (decibels + 24.0) / 48.0; }
double normalisedMix (double percent) { return percent / 100.0; }
double normalisedDriveType (int driveType) { return (driveType - 1) / 5.0; }
} // namespace vst3check
