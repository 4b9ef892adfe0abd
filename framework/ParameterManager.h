#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

/** Dispatches parameter changes reported by a parameter-state object.

    A change goes either straight to a per-parameter callback (no lock) or, one at a
    time under `managerLock`, to the single `Listener`. The lock is never waited on:
    the dispatcher spins on non-blocking tries, and gives up when `suspended` is set.
*/
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterChanged (const juce::String& parameterId) = 0;
    };

    /** What the manager knows about one parameter. Only the last two fields take part in dispatch. */
    struct ParamData
    {
        int kind = 2;
        juce::String name;
        juce::String label;
        juce::String group;
        juce::StringArray choices;
        juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };
        float defaultValue = 0.0f;
        float currentValue = 0.0f;
        int decimals = 0;
        std::function<juce::String (float, int)> valueToText;
        std::function<float (const juce::String&)> textToValue;
        std::function<void()> onGestureStart;
        std::function<void()> onGestureEnd;
        std::function<void (float)> onDisplayChange;
        std::function<void()> onReset;
        bool automatable = false;
        bool visible = true;
        int version = 0;

        std::function<void (float)> valueCallback;
        bool directCallback = false;
    };

    explicit ParameterManager (Listener* listenerToNotify) : managerListener (listenerToNotify) {}
    ~ParameterManager() override = default;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

    bool suspended = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterState;
    juce::StringArray changedParameters;
    std::map<juce::String, ParamData> paramData;
    Listener* managerListener = nullptr;
    juce::CriticalSection managerLock;
};
