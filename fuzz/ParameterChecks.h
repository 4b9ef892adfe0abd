#pragma once

#include "FuzzSupport.h"

#include <plugin/PluginProcessor.h>

#include <cmath>

namespace fuzz
{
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
