#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** A run() that goes straight to the processor when the client has nothing to add.

    JUCE's client copies every block into a buffer of its own and out again, takes the
    processor's callback lock, reads the host's events and scans every parameter for
    changes to report, all of which costs more than a small block's samples. For a block
    with no host events, every audio port connected, the plug-in enabled, no bypass
    parameter and no state change to announce, none of that changes the outcome: the
    processor runs in place on the host's output buffers, with the free-wheeling state
    and latency handled as the client handles them. Any other block goes to the client.
*/
class DirectRun : private juce::AudioProcessorListener
{
public:
    explicit DirectRun (juce::AudioProcessor& processor);
    ~DirectRun() override;

    /** The ports the client reads besides audio and events (null while unconnected). */
    void setFreeWheelingPort (const float* port) noexcept { freeWheeling = port; }
    void setEnabledPort (const float* port) noexcept { enabled = port; }
    void setLatencyPort (float* port) noexcept { latency = port; }

    /** Processes the block and returns true, or returns false having done nothing when
        the block needs the client. Any of the buffers may be null (unconnected). */
    bool process (const float* const* inputs, float* const* outputs, int numChannels, int numSamples,
                  bool hostSentEvents) noexcept;

    DirectRun (const DirectRun&) = delete;
    DirectRun& operator= (const DirectRun&) = delete;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioProcessor& processor;
    const bool hasBypassParameter;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;
    float* latency = nullptr;
    juce::MidiBuffer noEvents;
    // Refers to the host's buffers; kept, so that no buffer is destroyed per block (its
    // destructor calls free, a library call, even with nothing allocated).
    juce::AudioBuffer<float> hostBlock;

    // Set when the processor reports a change of its state beyond the parameters; the
    // client announces it to the host in its next run, so that run must be the client's.
    std::atomic<bool> stateChangeToAnnounce { false };
};
