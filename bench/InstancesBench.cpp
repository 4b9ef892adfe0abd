// korva-instances: a session of many KORVAs in one process, as a host opening it would
// make them, with no plug-in format in between: N processors created one after another,
// each prepared for 48 kHz and the block length, then all of them run one after another
// every block, each on its own stereo noise. Prints the time to create the first instance
// and each further one, the resident memory the instances add, and the CPU time per stereo
// frame per instance.
//
//   korva-instances [--instances N] [--seconds S] [--block B]     (64 instances, 4 s, 128)
//
// Run it in a fresh process for each figure: the first instance pays for what a process
// builds once.

#include "SessionFigures.h"

#include <plugin/PluginProcessor.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace session;

int main (int argc, char** argv)
{
    const auto options = optionsOrUsage (argc, argv, "korva-instances [--instances N] [--seconds S] [--block B]", PluginWord::none);
    constexpr double rate = 48000.0;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::vector<std::unique_ptr<juce::AudioProcessor>> processors;
    std::vector<juce::AudioBuffer<float>> blocks;
    juce::MidiBuffer midi;

    // Each instance reads its own stretch of a long noise.
    const auto noise = makeNoise (static_cast<size_t> (rate));

    const auto figures = measureSession (
        options.instances, options.seconds, rate, options.block,
        [&] (int)
        {
            processors.push_back (std::unique_ptr<juce::AudioProcessor> (createPluginFilter()));
            processors.back()->setRateAndBufferSizeDetails (rate, options.block);
            processors.back()->prepareToPlay (rate, options.block);
            blocks.emplace_back (2, options.block);
            return true;
        },
        [&] (int blockIndex)
        {
            for (size_t i = 0; i < processors.size(); ++i)
            {
                const auto offset = noiseOffset (blockIndex, i, static_cast<size_t> (options.block), noise[0].size());

                for (int channel = 0; channel < 2; ++channel)
                    blocks[i].copyFrom (channel, 0, noise[static_cast<size_t> (channel)].data() + offset, options.block);

                processors[i]->processBlock (blocks[i], midi);
            }
        });

    std::printf ("instances: %d, %d-sample blocks\n", options.instances, options.block);
    print (*figures);
    return 0;
}
