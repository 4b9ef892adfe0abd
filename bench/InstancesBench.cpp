// korva-instances: a session of many KORVAs in one process, as a host opening it would
// make them. Creates N processors one after another, each prepared for 48 kHz and
// 128-sample blocks, then runs every one on its own stereo noise, block by block.
// Prints the time to create the first instance and each further one, the resident memory
// each instance adds, and the processing cost per instance per stereo frame.
//
//   korva-instances [INSTANCES] [SECONDS]     (default 64 instances, 4 s of audio)
//
// Run it in a fresh process for each figure: the first instance pays for what a process
// builds once.

#include "SessionFigures.h"

#include <plugin/PluginProcessor.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

using namespace session;

int main (int argc, char** argv)
{
    const int instances = argc > 1 ? std::max (1, std::atoi (argv[1])) : 64;
    const double seconds = argc > 2 ? std::max (0.1, std::atof (argv[2])) : 4.0;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto residentBefore = residentKiB();

    std::vector<std::unique_ptr<juce::AudioProcessor>> processors;
    double firstMs = 0.0, furtherMs = 0.0, residentAfterFirst = 0.0;

    for (int i = 0; i < instances; ++i)
    {
        const auto start = Clock::now();
        processors.push_back (std::unique_ptr<juce::AudioProcessor> (createPluginFilter()));
        processors.back()->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processors.back()->prepareToPlay (sampleRate, blockSize);
        (i == 0 ? firstMs : furtherMs) += millisecondsSince (start);

        if (i == 0)
            residentAfterFirst = residentKiB();
    }

    // Every instance's buffers touched once, as a host's first block does.
    std::vector<juce::AudioBuffer<float>> blocks (static_cast<size_t> (instances), juce::AudioBuffer<float> (2, blockSize));
    juce::MidiBuffer midi;
    juce::Random random (7);

    auto fill = [&random] (juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
    };

    for (size_t i = 0; i < processors.size(); ++i)
    {
        fill (blocks[i]);
        processors[i]->processBlock (blocks[i], midi);
    }

    const auto residentAfter = residentKiB();

    // Noise made before the timed loop, so the loop times the processors alone.
    std::vector<juce::AudioBuffer<float>> noise (16, juce::AudioBuffer<float> (2, blockSize));
    for (auto& block : noise)
        fill (block);

    const auto blocksToRun = static_cast<int> (seconds * sampleRate / blockSize);
    const auto start = Clock::now();

    for (int b = 0; b < blocksToRun; ++b)
        for (size_t i = 0; i < processors.size(); ++i)
        {
            blocks[i].makeCopyOf (noise[(static_cast<size_t> (b) + i) % noise.size()], true);
            processors[i]->processBlock (blocks[i], midi);
        }

    const auto runNs = millisecondsSince (start) * 1.0e6;
    const auto frames = static_cast<double> (blocksToRun) * blockSize * instances;

    std::printf ("instances: %d\n", instances);
    print ({ instances, firstMs, furtherMs, residentBefore, residentAfterFirst, residentAfter, runNs, frames, "" });
    return 0;
}
