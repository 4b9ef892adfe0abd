/*
 * Defines the table of control ports, whose order serves both to turn a port number into a table
 * index and to line the processor's parameters up with the ports.
 */
#include "Lv2Ports.h"

#include "../Parameters.h"

const Lv2ControlPort lv2ControlPorts[5] = {
    { "predrive", ParameterIds::preDrive, "db" },
    { "postgain", ParameterIds::postGain, "db" },
    { "mix", ParameterIds::mix, "pc" },
    { "drivetype", ParameterIds::driveType, nullptr },
    { "power", ParameterIds::power, nullptr },
};

int Lv2PortLayout::controlIndexOf (uint32_t port) const noexcept
{
    const auto first = control (0);
    // With two inputs and two outputs first is 9, so ports 9 to 13 give 0 to 4.
    return port >= first && port < first + numLv2ControlPorts ? static_cast<int> (port - first) : -1;
}

std::vector<juce::RangedAudioParameter*> lv2ControlPortParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> parameters;

    // The table drives the outer loop, so the result follows port order even if the processor's
    // order differs.
    for (const auto& port : lv2ControlPorts)
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == port.parameterId)
                parameters.push_back (ranged);

    return parameters;
}
