/*
 * Compares the parameters the plug-in shows to a host with a fixed table of titles, units and
 * defaults. It loads the module, opens one HostedPlugin, sets aside the wrapper's additions and
 * checks the rest by position. Each finding goes to a CheckReport, whose exit code is the result.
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
    };
    // Defaults are normalised: -36 dB of PreAmp is 12/33 or about 0.364, 0 dB of Post Gain is 0.5,
    // and drive type 1 is 0. The order of the rows matters, as they are matched by index.
    const std::vector<Expected> expected {
        { "PreAmp", "PreDrive", normalisedPreDrive (-36.0) },
        { "Post Gain", "PostGain", normalisedPostGain (0.0) },
        { "Mix", "Mix", normalisedMix (100.0) },
        { "Drive Switch", "DriveType", normalisedDriveType (1) },
        { "Main Power", "poweR Power", 1.0 },
    };

    // Declared before the plug-in so that it is destroyed after it; the instance's destructor
    // still calls into the library.
    PluginModule module (moduleInBundle (bundle));
    HostedPlugin plugin (module, renderSampleRate, maxRenderBlockSize);
    CheckReport report;
    report.expect (plugin.name() == "KORVA", "the effect's name", plugin.name());

    // The wrapper adds a bypass switch and, for MIDI input, controller parameters; the
    // plug-in's own parameters are the rest, in the order the plug-in declares them.
    std::vector<ParameterDescription> own;
    int bypassCount = 0;
    for (const auto& parameter : plugin.parameters())
    {
        // The flag is tested first, so a bypass parameter is counted whatever its title. The rfind
        // from position 0 is a prefix test.
        if ((parameter.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0)
            ++bypassCount;
        else if (parameter.title.rfind ("MIDI CC ", 0) != 0)
            own.push_back (parameter);
    }
    report.expect (bypassCount == 1, "one bypass parameter from the wrapper", std::to_string (bypassCount));
    report.expect (own.size() == expected.size(), "five parameters of the plug-in's own", std::to_string (own.size()));

    // Bounded by both sizes: a missing or extra parameter fails the count check above instead of
    // running past either vector.
    for (std::size_t i = 0; i < expected.size() && i < own.size(); ++i)
    {
        const auto& e = expected[i];
        const auto& p = own[i];
        report.expect (p.title == e.title && p.units == e.units && std::abs (p.defaultValue - e.defaultValue) < 1.0e-6,
                       "parameter " + std::to_string (i + 1) + " " + e.title,
                       "'" + p.title + "' in '" + p.units + "', default " + std::to_string (p.defaultValue));
        // Unlike the declared default, this is the current value, read after the constructor
        // passed the component's state to the controller. It therefore also shows whether the
        // component starts at the same values.
        report.expect (std::abs (plugin.parameterValue (p.id) - e.defaultValue) < 1.0e-6,
                       "parameter " + e.title + " starts at its default", std::to_string (plugin.parameterValue (p.id)));
    }
    return report.exitCode();
}
} // namespace vst3check
