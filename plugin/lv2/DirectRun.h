#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** The audio of every run(), straight to the processor, past JUCE's client.

    The client copies every block into a buffer of its own and out again, takes the
    processor's callback lock, reads the host's events and scans every parameter for
    changes to report. Worse, it resizes its buffer to each run's length, so a run longer
    than the one before reallocates it on the host's audio thread. Here the processor runs
    in place on the host's output buffers, with the enabled, free-wheeling and latency ports
    and a suspended processor handled as the client handles them.

    The client is still needed for what it reads and writes besides audio: the host's
    events (MIDI, time, messages) and the announcement of a state change. For those it is
    run with no samples before the block (`clientHasWork`), which its buffer survives
    without reallocating. */
class DirectRun : private juce::AudioProcessorListener
{
public:
    explicit DirectRun (juce::AudioProcessor& processor);
    ~DirectRun() override;

    /** The ports the client reads besides audio and events (null while unconnected). */
    void setFreeWheelingPort (const float* port) noexcept { freeWheeling = port; }
    void setEnabledPort (const float* port) noexcept { enabled = port; }
    void setLatencyPort (float* port) noexcept { latency = port; }

    /** True when the client must run (with no samples) before this run's audio: the host
        sent events, or a state change waits to be announced. */
    bool clientHasWork (bool hostSentEvents) noexcept;

    /** Processes one block of at most the prepared length. Every buffer must be valid
        (the caller stands in for unconnected ports); an output may be its input. */
    void process (const float* const* inputs, float* const* outputs, int numChannels, int numSamples) noexcept;

    DirectRun (const DirectRun&) = delete;
    DirectRun& operator= (const DirectRun&) = delete;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioProcessor& processor;
    juce::AudioProcessorParameter* const bypassParameter;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;
    float* latency = nullptr;
    juce::MidiBuffer noEvents;
    // Refers to the host's buffers; kept, so that no buffer is destroyed per block (its
    // destructor calls free, a library call, even with nothing allocated).
    juce::AudioBuffer<float> hostBlock;

    // Set when the processor reports a change of its state beyond the parameters; the
    // client announces it to the host in its next run.
    std::atomic<bool> stateChangeToAnnounce { false };
};
