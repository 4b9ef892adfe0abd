#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Learns which processor a plug-in format wrapper creates while the watch is open.

    JUCE's wrappers keep their processor to themselves; a format entry point that adds to
    a wrapper (the LV2 one does) opens a watch around the wrapper's instantiation to reach
    the processor it made. The watch sees creations on its own thread only, so instances
    made at the same time on other threads do not mix. Watches may nest: the innermost
    one sees the creation. */
class CreatedProcessorWatch
{
public:
    CreatedProcessorWatch() noexcept;
    ~CreatedProcessorWatch();

    /** The processor created on this thread since the watch opened, or nullptr. */
    juce::AudioProcessor* getProcessor() const noexcept { return processor; }

    /** Called by the plug-in factory for every processor it makes. */
    static void processorCreated (juce::AudioProcessor& created) noexcept;

    CreatedProcessorWatch (const CreatedProcessorWatch&) = delete;
    CreatedProcessorWatch& operator= (const CreatedProcessorWatch&) = delete;

private:
    juce::AudioProcessor* processor = nullptr;
    CreatedProcessorWatch* const enclosing;
};
