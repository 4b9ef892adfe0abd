#include "ControlPortSync.h"

#include <cmath>

ControlPortSync::ControlPortSync (std::vector<juce::RangedAudioParameter*> parametersInPortOrder)
    : slots (parametersInPortOrder.size())
{
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        auto* parameter = parametersInPortOrder[i];
        jassert (parameter != nullptr);
        slots[i].parameter = parameter;
        slots[i].lastPortValue = currentValue (*parameter);
        slots[i].hostValue = slots[i].lastPortValue;
    }
}

float ControlPortSync::legalValue (const juce::RangedAudioParameter& parameter, float value) noexcept
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

float ControlPortSync::currentValue (const juce::RangedAudioParameter& parameter) noexcept
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

[[gnu::hot]] void ControlPortSync::takeHostValues (const float* const* ports) noexcept
{
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        if (ports[i] == nullptr)
            continue;

        // An unchanged value, the usual case, is seen first; the value kept is always finite
        // (or the initial NaN, which equals nothing), so no NaN or infinity passes here.
        auto& slot = slots[i];
        if (*ports[i] == slot.lastRawPortValue || ! std::isfinite (*ports[i]))
            continue;

        slot.lastRawPortValue = *ports[i];
        const auto value = legalValue (*slot.parameter, *ports[i]);

        if (value == slot.lastPortValue)
            continue;

        slot.lastPortValue = value;

        if (auto awaited = slot.awaitedWrite.load(); ! std::isnan (awaited))
        {
            // The editor's write, or an older one it has since replaced: the parameter
            // already holds the editor's value.
            if (value == awaited)
                slot.awaitedWrite.compare_exchange_strong (awaited, std::numeric_limits<float>::quiet_NaN());
        }
        else if (value != currentValue (*slot.parameter))
        {
            slot.parameter->setValueNotifyingHost (slot.parameter->convertTo0to1 (value));
        }

        // After the parameter: the UI thread compares the two and must not see the port's
        // new value beside the parameter's old one (it would write the old value back).
        slot.hostValue.store (value);
    }
}

void ControlPortSync::sendEditorValues (const std::function<void (std::size_t, float)>& write)
{
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        auto& slot = slots[i];
        const auto hostValue = slot.hostValue.load();
        auto awaited = slot.awaitedWrite.load();

        // A write the port already shows (it held that value before), or one the host has
        // not answered for long, is awaited no more.
        if (! std::isnan (awaited) && (awaited == hostValue || ++slot.callsAwaited > callsToAwaitWrite)
            && slot.awaitedWrite.compare_exchange_strong (awaited, std::numeric_limits<float>::quiet_NaN()))
            awaited = std::numeric_limits<float>::quiet_NaN();

        const auto value = currentValue (*slot.parameter);

        if (value == (std::isnan (awaited) ? hostValue : awaited))
            continue;

        slot.awaitedWrite.store (value);
        slot.callsAwaited = 0;
        write (i, value);
    }
}
