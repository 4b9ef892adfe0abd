#pragma once

// What the tests of the built LV2 bundle share: the host, a programme to play through it
// and a way to compare what comes out.

#include "LilvHost.h"
#include "Lv2RunRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

constexpr auto pluginUri = "urn:vantrell:korva";

using Audio = std::vector<std::vector<float>>;

/** Two seconds of a stereo programme: two tones with swells and a little noise. */
inline Audio programme (size_t length = 96000)
{
    Audio audio (2, std::vector<float> (length));
    uint32_t noise = 12345;

    for (size_t i = 0; i < length; ++i)
    {
        const auto t = static_cast<double> (i) / 48000.0;
        const auto swell = 0.55 + 0.45 * std::sin (2.0 * M_PI * 3.0 * t);
        noise = noise * 1664525u + 1013904223u;
        const auto hiss = 0.02 * (static_cast<double> (noise >> 8) / 8388608.0 - 1.0);

        for (size_t channel = 0; channel < 2; ++channel)
            audio[channel][i] = static_cast<float> (0.4 * swell * std::sin (2.0 * M_PI * (220.0 + 110.0 * channel) * t) + hiss);
    }

    return audio;
}

inline float largestDifference (const Audio& a, const Audio& b, size_t from = 0)
{
    float largest = 0.0f;

    for (size_t channel = 0; channel < std::min (a.size(), b.size()); ++channel)
        for (size_t i = from; i < std::min (a[channel].size(), b[channel].size()); ++i)
            largest = std::max (largest, std::abs (a[channel][i] - b[channel][i]));

    return largest;
}

/** The bundle loaded once for a suite of tests, as a host loads it. */
class Lv2Bundle : public ::testing::Test
{
protected:
    /** The build's bundle, or another copy (an unpacked package's) named in the environment. */
    static std::string bundlePath()
    {
        const auto* other = std::getenv ("KORVA_TEST_LV2_BUNDLE");
        return other != nullptr && *other != '\0' ? other : KORVA_LV2_BUNDLE;
    }

    static void SetUpTestSuite() { host = std::make_unique<LilvHost> (bundlePath()); }
    static void TearDownTestSuite() { host.reset(); }

    void SetUp() override { ASSERT_NE (host->plugin(), nullptr) << "no " << pluginUri << " in " << bundlePath(); }

    static const LilvPort* port (const char* symbol)
    {
        auto* node = lilv_new_string (host->world(), symbol);
        const auto* found = lilv_plugin_get_port_by_symbol (host->plugin(), node);
        lilv_node_free (node);
        return found;
    }

    static bool hasProperty (const LilvPort* p, const char* property)
    {
        return lilv_port_has_property (host->plugin(), p, host->uri (property));
    }

    inline static std::unique_ptr<LilvHost> host;
};
