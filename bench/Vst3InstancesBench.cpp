// korva-instances-vst3: a session of many instances of the built VST3, hosted through JUCE's
// VST3 hosting as a DAW built on JUCE would host it: N instances created one after another
// (each created and prepared for 48 kHz and the block length), then all of them run one after
// another every block, each on its own stereo noise. Prints the time to create the first
// instance (which loads the module) and each further one, the resident memory the instances
// add, and the CPU time per stereo frame per instance.
//
//   korva-instances-vst3 [--instances N] [--seconds S] [--block B] [BUNDLE]
//
// The bundle defaults to the one this build made. Reading the bundle's description (a host's
// scan, done once and remembered) is timed apart from the first instance; it also loads the
// module, so the first instance's time here is that of a host that scanned in this process.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef KORVA_VST3_BUNDLE
 #error "KORVA_VST3_BUNDLE must name the built KORVA.vst3"
#endif

#include "SessionFigures.h"

using namespace session;

int main (int argc, char** argv)
{
    const auto options = optionsOrUsage (argc, argv, "korva-instances-vst3 [--instances N] [--seconds S] [--block B] [BUNDLE]",
                                         PluginWord::optional);
    const auto instances = options.instances;
    const auto seconds = options.seconds;
    const auto block = options.block;
    const auto bundle = options.plugin.empty() ? juce::String (KORVA_VST3_BUNDLE) : juce::String::fromUTF8 (options.plugin.c_str());

    constexpr double rate = 48000.0;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::VST3PluginFormat format;

    const auto scanStart = Clock::now();
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    const auto scanMs = millisecondsSince (scanStart);

    if (found.size() != 1)
    {
        std::fprintf (stderr, "korva-instances-vst3: expected one plug-in in %s, found %d\n", bundle.toRawUTF8(), found.size());
        return 1;
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> running;
    juce::String error;

    // Each instance reads its own stretch of a long noise.
    const auto noise = makeNoise (static_cast<size_t> (rate));

    std::vector<juce::AudioBuffer<float>> blocks;
    juce::MidiBuffer midi;

    const auto figures = measureSession (
        instances, seconds, rate, block,
        [&] (int)
        {
            auto instance = format.createInstanceFromDescription (*found[0], rate, block, error);
            if (instance == nullptr)
                return false;

            instance->setPlayConfigDetails (2, 2, rate, block);
            instance->prepareToPlay (rate, block);
            running.push_back (std::move (instance));
            blocks.emplace_back (2, block);
            return true;
        },
        [&] (int blockIndex)
        {
            for (size_t i = 0; i < running.size(); ++i)
            {
                const auto offset = noiseOffset (blockIndex, i, static_cast<size_t> (block), noise[0].size());

                for (int channel = 0; channel < 2; ++channel)
                    blocks[i].copyFrom (channel, 0, noise[static_cast<size_t> (channel)].data() + offset, block);

                midi.clear();
                running[i]->processBlock (blocks[i], midi);
            }
        });

    if (! figures)
    {
        std::fprintf (stderr, "korva-instances-vst3: instance %zu failed: %s\n", running.size() + 1, error.toRawUTF8());
        return 1;
    }

    std::printf ("plug-in: %s\n", bundle.toRawUTF8());
    std::printf ("instances: %d, %d-sample blocks\n", instances, block);
    std::printf ("scan (loads the module): %.2f ms\n", scanMs);
    print (*figures);

    for (auto& instance : running)
        instance->releaseResources();

    running.clear();
    return 0;
}
