#pragma once

#include "FuzzSupport.h"

#include <plugin/PluginProcessor.h>

#include <cmath>

namespace fuzz
{
/** The one processor of a fuzz run. It is kept until exit like JUCE itself (see
    initialiseJuce), and every input starts from the state it had when new, so that a
    crash reproduces from its input alone. */
class ProcessorUnderTest
{
public:
    static VeltoAudioProcessor& get()
    {
        static auto* instance = new VeltoAudioProcessor();
        return *instance;
    }

    /** Call once, from LLVMFuzzerInitialize. */
    static void rememberFreshState() { get().getStateInformation (freshState()); }

    static void restoreFreshState()
    {
        get().setStateInformation (freshState().getData(), static_cast<int> (freshState().getSize()));
    }

private:
    static juce::MemoryBlock& freshState()
    {
        static juce::MemoryBlock state;
        return state;
    }
};

/** Every parameter finite and within its range, as seen by the host (normalised) and by
    the audio thread (the plain raw value). */
inline void checkParameters (VeltoAudioProcessor& plugin)
{
    for (auto* parameter : plugin.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        require (ranged != nullptr, "every parameter is a ranged parameter");

        const auto normalisedValue = ranged->getValue();
        require (std::isfinite (normalisedValue), "normalised value is finite");
        require (normalisedValue >= 0.0f && normalisedValue <= 1.0f, "normalised value within 0..1");

        const auto& range = ranged->getNormalisableRange();
        const auto plainValue = plugin.valueTreeState->getRawParameterValue (ranged->getParameterID())->load();
        require (std::isfinite (plainValue), "plain value is finite");
        require (plainValue >= range.start && plainValue <= range.end, "plain value within the range");
    }
}
} // namespace fuzz
