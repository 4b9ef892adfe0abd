// What a host's generic view of the built LV2 bundle shows: the user's five controls, not
// the ports a host serves itself (latency, free-wheeling, enabled).

#include "LilvHost.h"

#include <gtest/gtest.h>

#include <lv2/port-props/port-props.h>

#include <cstdlib>

namespace
{
std::string bundlePath()
{
    const auto* other = std::getenv ("KORVA_TEST_LV2_BUNDLE");
    return other != nullptr && *other != '\0' ? other : KORVA_LV2_BUNDLE;
}
} // namespace

TEST (Lv2GenericView, OnlyTheUsersControlsAreForTheGui)
{
    LilvHost host (bundlePath());
    ASSERT_NE (host.plugin(), nullptr) << bundlePath();
    const auto* notOnGui = host.uri (LV2_PORT_PROPS__notOnGUI);

    struct Case
    {
        const char* symbol;
        bool shown;
    };
    const Case cases[] = {
        { "latency", false }, { "freeWheeling", false }, { "enabled", false },
        { "predrive", true }, { "postgain", true },      { "mix", true },
        { "drivetype", true }, { "power", true },
    };

    for (const auto& c : cases)
    {
        auto* symbol = lilv_new_string (host.world(), c.symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (host.plugin(), symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr) << c.symbol;
        EXPECT_EQ (lilv_port_has_property (host.plugin(), port, notOnGui), ! c.shown) << c.symbol;
    }
}
