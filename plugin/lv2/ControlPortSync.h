#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

/** Keeps an LV2 host's control ports and the plug-in's parameters in agreement.

    The host owns the value of an input control port and the plug-in reads it in every
    run(). The editor, though, changes the parameters directly; it tells the host by
    writing each change to the port through the UI's write function, so that the host's
    own controls, its automation and its saved session follow the editor.

    The two directions would fight: a value the editor wrote arrives in run() a cycle or
    more later, possibly after the user has moved on to a newer value, and taking it then
    would throw the knob back. So run() takes a port's value only when it changed since the
    last run() and is not the editor's write on its way back; while a write is unanswered
    the port's changes are not taken. A host that never answers a write is given up on
    after a while and the write is repeated.

    Thread use: `takeHostValues` on the audio thread (no allocation, no lock of its own),
    `sendEditorValues` on the UI thread; they share only atomics. */
class ControlPortSync
{
public:
    /** One parameter per control port, in port order. The ports are taken to start out
        holding the parameters' current values, so a port the host leaves at that value
        changes nothing (a restored state keeps what it restored). */
    explicit ControlPortSync (std::vector<juce::RangedAudioParameter*> parametersInPortOrder);

    std::size_t size() const noexcept { return slots.size(); }

    /** Audio thread, before each block: `ports[i]` is the memory the host connected to
        control port i, or null. A changed value reaches its parameter once, as the host's
        automation of that parameter. */
    void takeHostValues (const float* const* ports) noexcept;

    /** UI thread, regularly: writes to its port (`write (index, value)`) every parameter
        whose value the host does not hold yet. */
    void sendEditorValues (const std::function<void (std::size_t, float)>& write);

    /** How many calls of `sendEditorValues` an unanswered write waits before it is repeated. */
    static constexpr int callsToAwaitWrite = 15;

    ControlPortSync (const ControlPortSync&) = delete;
    ControlPortSync& operator= (const ControlPortSync&) = delete;

private:
    struct Slot
    {
        juce::RangedAudioParameter* parameter = nullptr;

        /** Audio thread only: the port's value (made legal) at the last run(). */
        float lastPortValue = 0.0f;

        /** Audio thread only: the port's value as the host wrote it at the last run(); an
            unchanged port costs no range conversion (NaN: none seen yet). */
        float lastRawPortValue = std::numeric_limits<float>::quiet_NaN();

        /** The port's value at the last run(), for the UI thread. */
        std::atomic<float> hostValue { 0.0f };

        /** The editor's last write, until the port shows it; NaN when none is awaited. */
        std::atomic<float> awaitedWrite { std::numeric_limits<float>::quiet_NaN() };

        /** UI thread only. */
        int callsAwaited = 0;
    };

    /** A value as the parameter would hold it: clamped to its range and snapped to its steps. */
    static float legalValue (const juce::RangedAudioParameter& parameter, float value) noexcept;
    static float currentValue (const juce::RangedAudioParameter& parameter) noexcept;

    // One array: run() reads every slot, and slots allocated one by one would be spread
    // over as many heap pages as there are ports.
    std::vector<Slot> slots;
};
