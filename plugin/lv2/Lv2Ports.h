#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

/** The ports of KORVA's LV2 plug-in, in index order.

    JUCE's LV2 client numbers its own ports first: the audio inputs, the audio outputs,
    then its atom input and output, the latency output and the free-wheeling and enabled
    inputs. The five parameters follow as control input ports, which our entry points
    serve; the client never sees them. */
struct Lv2PortLayout
{
    uint32_t numAudioInputs = 0, numAudioOutputs = 0;

    uint32_t audioInput (uint32_t channel) const noexcept { return channel; }
    uint32_t audioOutput (uint32_t channel) const noexcept { return numAudioInputs + channel; }
    uint32_t atomInput() const noexcept { return numAudioInputs + numAudioOutputs; }
    uint32_t atomOutput() const noexcept { return atomInput() + 1; }
    uint32_t latency() const noexcept { return atomInput() + 2; }
    uint32_t freeWheeling() const noexcept { return atomInput() + 3; }
    uint32_t enabled() const noexcept { return atomInput() + 4; }
    uint32_t control (uint32_t index) const noexcept { return atomInput() + 5 + index; }

    /** The control port's place in the list of control ports, or -1 for any other port. */
    int controlIndexOf (uint32_t port) const noexcept;
};

/** A parameter as an LV2 control port. */
struct Lv2ControlPort
{
    const char* symbol;
    const char* parameterId;
    const char* unit; // a term of the LV2 units vocabulary, or nullptr
};

/** The control ports, in port order (the parameters' host order). */
extern const Lv2ControlPort lv2ControlPorts[5];
inline constexpr uint32_t numLv2ControlPorts = 5;

/** The processor's parameters of the control ports, in port order. */
std::vector<juce::RangedAudioParameter*> lv2ControlPortParameters (juce::AudioProcessor& processor);
