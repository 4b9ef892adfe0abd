#pragma once

#include <string>
#include <vector>

namespace vst3check
{
/** Settings of one rendering: drive type 1 to 6, mix in percent, the host's block size,
    and optionally a second set of settings that arrives halfway through. */
struct RenderCase
{
    std::string name;
    int driveType = 1;
    double mix = 100.0;
    int blockSize = 512;
    bool changesMidStream = false;
};

constexpr double renderSampleRate = 48000.0;
constexpr int renderLength = 24000;
constexpr int maxRenderBlockSize = 2048;

/** Every drive type at mix 100 and 40, each at another block size, and two renderings
    whose settings change mid-stream. */
std::vector<RenderCase> renderCases();

/** The input of every rendering, identical on every platform: two tones under a rising
    envelope (quiet to past full scale, so the compressor works) plus noise from an
    integer generator. */
std::vector<float> testSignal (int channel, int length);

/** Normalised values of the plug-in's parameters, as the VST3 interface takes them. */
double normalisedPreDrive (double decibels);
double normalisedPostGain (double decibels);
double normalisedMix (double percent);
double normalisedDriveType (int driveType);
} // namespace vst3check
