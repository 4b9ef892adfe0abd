/*
 * Two halves of a round trip, meant for separate runs: one brings an instance to a named parameter
 * set and writes its state to a file, the other restores that file into a fresh instance and
 * compares the controller's values with the same set. Both must be given the same set name, since
 * the file is checked against the table here.
 */
#include "CheckReport.h"
#include "Commands.h"
#include "HostedPlugin.h"
#include "RenderCases.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

namespace vst3check
{
namespace
{
/** Two sets of values, both away from the defaults and from each other. */
std::map<std::string, double> parameterSet (const std::string& name)
{
    // The power switch has two positions only, so this set leaves it at its default of 1.0 and set
    // "b" is the one that shows whether it is restored.
    if (name == "a")
        return { { "PreAmp", normalisedPreDrive (-30.0) }, { "Post Gain", normalisedPostGain (6.0) },
                 { "Mix", normalisedMix (40.0) }, { "Drive Switch", normalisedDriveType (4) }, { "Main Power", 1.0 } };
    if (name == "b")
        return { { "PreAmp", normalisedPreDrive (-20.0) }, { "Post Gain", normalisedPostGain (-3.0) },
                 { "Mix", normalisedMix (75.0) }, { "Drive Switch", normalisedDriveType (6) }, { "Main Power", 0.0 } };
    throw std::runtime_error ("unknown parameter set " + name);
}
} // namespace

int saveState (const std::string& bundle, const std::string& file, const std::string& set)
{
    PluginModule module (moduleInBundle (bundle));
    HostedPlugin plugin (module, renderSampleRate, maxRenderBlockSize);

    // The values arrive as automation with a block, as a host sends them.
    ParameterChanges changes;
    for (const auto& [title, value] : parameterSet (set))
        changes.set (plugin.parameterId (title), value);
    // A block of silence, processed in place; 512 samples stay within the maximum of 2048 given
    // above. It has to run before the state is saved, because the changes reach the component only
    // with a block.
    std::vector<float> left (512), right (512);
    const float* in[] = { left.data(), right.data() };
    float* out[] = { left.data(), right.data() };
    plugin.process (in, out, 512, &changes);

    const auto state = plugin.saveState();
    std::ofstream stream (file, std::ios::binary);
    stream.write (reinterpret_cast<const char*> (state.data()), static_cast<std::streamsize> (state.size()));
    CheckReport report;
    // An empty state counts as a failure even if the file could be written.
    report.expect (static_cast<bool> (stream) && ! state.empty(), "saved parameter set " + set, std::to_string (state.size()) + " bytes");
    return report.exitCode();
}

int checkState (const std::string& bundle, const std::string& file, const std::string& set)
{
    std::ifstream stream (file, std::ios::binary);
    // Stream-buffer iterators take every byte, including those that formatted input would skip as
    // white space. The extra parentheses keep the line from being read as a function declaration.
    // A file that cannot be opened yields an empty state.
    const std::vector<std::uint8_t> state ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

    PluginModule module (moduleInBundle (bundle));
    HostedPlugin plugin (module, renderSampleRate, maxRenderBlockSize);
    const auto restarts = plugin.restoreState (state);

    CheckReport report;
    // Hosts that keep their own copy of the values (Carla) re-read them only when asked.
    report.expect ((restarts & Steinberg::Vst::kParamValuesChanged) != 0, "the controller asks the host to re-read the restored values",
                   "restart flags " + std::to_string (restarts));
    for (const auto& [title, value] : parameterSet (set))
    {
        // Read from the controller, so this also shows that it took the values from the
        // component's state. A title the plug-in lacks throws here.
        const double restored = plugin.parameterValue (plugin.parameterId (title));
        report.expect (std::abs (restored - value) < 1.0e-5, "restored " + title + " of set " + set,
                       std::to_string (restored) + ", saved " + std::to_string (value));
    }
    return report.exitCode();
}
} // namespace vst3check
