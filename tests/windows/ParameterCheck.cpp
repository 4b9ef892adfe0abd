/*
 * Loads the bundle, sets up one instance and compares its name and parameter list with a fixed
 * table. The bypass parameter is split off first, so that the remaining ones can be compared with
 * the table by position. Findings are gathered in one report, whose exit code is the command's
 * result.
 */
#include "CheckReport.h"
#include "Commands.h"
#include "HostedPlugin.h"
#include "RenderCases.h"

#include <cmath>
#include <string>
#include <vector>

namespace vst3check
{
int checkParameters (const std::string& bundle)
{
    struct Expected
    {
        std::string title;
        std::string units;
        double defaultValue;
        Steinberg::int32 stepCount; // what hosts show: 0 continuous, 5 a six-position switch
    };
    // The order matters, as entry i is compared with the plug-in's own parameter i. Titles and
    // units must match to the letter, capitals included. Defaults are normalised, so the plain
    // settings go through the conversion functions first; the power switch is already 0 or 1.
    const std::vector<Expected> expected {
        { "PreAmp", "PreDrive", normalisedPreDrive (-36.0), 0 },
        { "Post Gain", "PostGain", normalisedPostGain (0.0), 0 },
        { "Mix", "Mix", normalisedMix (100.0), 0 },
        { "Drive Switch", "DriveType", normalisedDriveType (1), 5 },
        { "Main Power", "poweR Power", 1.0, 1 },
    };

    // Declared before the plug-in, so it is destroyed after it and the library stays loaded while
    // the instance shuts down.
    PluginModule module (moduleInBundle (bundle));
    HostedPlugin plugin (module, renderSampleRate, maxRenderBlockSize);
    CheckReport report;
    report.expect (plugin.name() == "KORVA", "the effect's name", plugin.name());

    // The wrapper adds a bypass switch and nothing else (no MIDI controller parameters);
    // the plug-in's own parameters are the rest, in the order the plug-in declares them.
    std::vector<ParameterDescription> own;
    int bypassCount = 0;
    const auto all = plugin.parameters();
    for (const auto& parameter : all)
    {
        if ((parameter.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0)
            ++bypassCount;
        else
            own.push_back (parameter);
    }
    // Five from the table plus the bypass.
    report.expect (all.size() == 6, "six parameters in all", std::to_string (all.size()));
    report.expect (bypassCount == 1, "one bypass parameter from the wrapper", std::to_string (bypassCount));
    report.expect (own.size() == expected.size(), "five parameters of the plug-in's own", std::to_string (own.size()));

    // Stops at the shorter list: a differing count has been reported above, and the parameters
    // present are still compared.
    for (std::size_t i = 0; i < expected.size() && i < own.size(); ++i)
    {
        const auto& e = expected[i];
        const auto& p = own[i];
        report.expect (p.title == e.title && p.units == e.units && std::abs (p.defaultValue - e.defaultValue) < 1.0e-6,
                       "parameter " + std::to_string (i + 1) + " " + e.title,
                       "'" + p.title + "' in '" + p.units + "', default " + std::to_string (p.defaultValue));
        report.expect (p.stepCount == e.stepCount, "parameter " + e.title + " has " + std::to_string (e.stepCount) + " steps",
                       std::to_string (p.stepCount));
        // The description's default and the controller's current value are separate answers, so
        // both are checked. The tolerance leaves room for float rounding.
        report.expect (std::abs (plugin.parameterValue (p.id) - e.defaultValue) < 1.0e-6,
                       "parameter " + e.title + " starts at its default", std::to_string (plugin.parameterValue (p.id)));
    }
    return report.exitCode();
}
} // namespace vst3check
