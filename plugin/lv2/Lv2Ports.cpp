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
    return port >= first && port < first + numLv2ControlPorts ? static_cast<int> (port - first) : -1;
}
