// korva-instances-lv2: a session of many instances of one LV2 plug-in, hosted through lilv
// as a DAW opening a session would: N instances created one after another, then all of them
// run one after another every block, each on its own stereo noise. Prints the time to create
// the first instance (which loads the plug-in's library) and each further one, the resident
// memory the instances add, and the CPU time per stereo frame per instance.
//
//   korva-instances-lv2 [--instances N] [--seconds S] [--block B] URI[,symbol=value]...
//
// Any stereo LV2 plug-in will do (side-chain inputs get silence), so KORVA can be measured
// beside other compressors; LV2_PATH chooses the bundles. Run one plug-in per process: the
// memory figure is the whole process's.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SessionFigures.h"

namespace
{
using namespace session;

// ------------------------------------------------------------------ host features
std::map<std::string, LV2_URID> uridByUri;
// The reverse table: the URI of URID n sits at index n - 1, so entries may be appended but not
// removed or reordered.
std::vector<std::string> uriByUrid;

// Returns the known URID, or appends the URI and uses the new table size as its number. The first
// URI therefore becomes 1, the second 2, and 0 stays free, which LV2 reserves for "no URID". The
// handle is ignored because the tables are global, so the host and all the instances share one
// numbering.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    if (const auto found = uridByUri.find (uri); found != uridByUri.end())
        return found->second;

    uriByUrid.emplace_back (uri);
    return uridByUri[uri] = static_cast<LV2_URID> (uriByUrid.size());
}

const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    // The lower bound matters as much as the upper: for 0, urid - 1 would wrap round to a huge
    // index.
    return urid >= 1 && urid <= uriByUrid.size() ? uriByUrid[urid - 1].c_str() : nullptr;
}

int logVPrintf (LV2_Log_Handle, LV2_URID, const char* format, va_list arguments)
{
    // Log text goes to stderr, so it stays out of the figures printed on stdout.
    return std::vfprintf (stderr, format, arguments);
}

int logPrintf (LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list arguments;
    va_start (arguments, format);
    const auto written = logVPrintf (handle, type, format, arguments);
    va_end (arguments);
    return written;
}

/** What jalv and Ardour give a plug-in: URID map and unmap, the block lengths, sequence
    size and rate as options, bounded block length and a log. */
struct HostFeatures
{
    // The feature and option tables built below hold the addresses of these members, so the object
    // has to stay where it was constructed: the tables of a copy would still point into the
    // original.
    LV2_URID_Map map { nullptr, mapUri };
    LV2_URID_Unmap unmap { nullptr, unmapUri };
    LV2_Log_Log log { nullptr, logPrintf, logVPrintf };
    // sequenceSize tells the plug-in how big its atom buffers are, so it has to agree with
    // Instance::atomBytes.
    int32_t minBlock = 1, maxBlock, nominalBlock, sequenceSize = 8192;
    float rate;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> list;

    HostFeatures (double sampleRate, int32_t block) : maxBlock (block), nominalBlock (block), rate (static_cast<float> (sampleRate))
    {
        const auto intType = mapUri (nullptr, LV2_ATOM__Int);
        // Each entry points at a member instead of holding its value, and the size and type beside
        // it must match that member. The zeroed last entry marks the end of the array, since no
        // count is passed.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_PARAMETERS__sampleRate), sizeof (float), mapUri (nullptr, LV2_ATOM__Float), &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // Built after options is complete, because options.data() is stored here and a later
        // growth of that vector would leave it dangling. Bounded block length carries no data: its
        // presence in the list is the whole message.
        features = { { LV2_URID__map, &map },
                     { LV2_URID__unmap, &unmap },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                     { LV2_LOG__log, &log } };

        // The list takes addresses inside features, so nothing may be added to features from here
        // on.
        for (auto& feature : features)
            list.push_back (&feature);

        // LV2 passes the features as an array without a length, ended by a null pointer.
        list.push_back (nullptr);
    }

    bool provides (const char* uri) const
    {
        // Compares the text, not the pointers, because the URI asked for comes from lilv's own
        // storage.
        return std::any_of (features.begin(), features.end(), [uri] (const LV2_Feature& f) { return std::strcmp (f.URI, uri) == 0; });
    }
};

// ------------------------------------------------------------------ the plug-in's ports
enum class PortRole
{
    // The first two audio inputs that are not side chains; they receive the noise.
    mainInput,
    mainOutput,
    // Inputs that are fed zeros: side chains, main audio inputs after the second, and CV inputs.
    silentAudio,
    // Outputs that need somewhere to write but do not count as the stereo pair.
    scratchAudio,
    controlInput,
    controlOutput,
    atomInput,
    atomOutput,
    // A port of none of the types planPorts knows; it is connected to null.
    unconnected
};

// What to connect to each port, worked out once and read by every instance. Both vectors are
// indexed by port index; controlValues has a slot for non-control ports too, so that the indices
// line up.
struct PortPlan
{
    std::vector<PortRole> roles;
    std::vector<float> controlValues;
    int mainInputs = 0, mainOutputs = 0;
};

// Classifies each port by its LV2 class and direction, fills the control values from the ports'
// defaults, then lays the user's settings over them. An unknown symbol ends the process.
PortPlan planPorts (LilvWorld* world, const LilvPlugin* plugin, const std::vector<std::pair<std::string, float>>& settings)
{
    auto* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* cv = lilv_new_uri (world, LV2_CORE__CVPort);
    auto* control = lilv_new_uri (world, LV2_CORE__ControlPort);
    auto* atom = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* input = lilv_new_uri (world, LV2_CORE__InputPort);
    auto* sideChain = lilv_new_uri (world, LV2_CORE_PREFIX "isSideChain");

    PortPlan plan;
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    plan.roles.assign (numPorts, PortRole::unconnected);
    plan.controlValues.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const bool isInput = lilv_port_is_a (plugin, port, input);
        auto& role = plan.roles[index];

        if (lilv_port_is_a (plugin, port, audio))
        {
            const bool main = ! lilv_port_has_property (plugin, port, sideChain);

            // The counters stop at two. With three main inputs the first two become mainInput and
            // the third silentAudio, leaving mainInputs at 2, so the stereo check in main turns
            // away plug-ins with fewer than two but accepts those with more.
            if (isInput)
                role = main && plan.mainInputs < 2 ? (++plan.mainInputs, PortRole::mainInput) : PortRole::silentAudio;
            else
                role = main && plan.mainOutputs < 2 ? (++plan.mainOutputs, PortRole::mainOutput) : PortRole::scratchAudio;
        }
        else if (lilv_port_is_a (plugin, port, cv))
            role = isInput ? PortRole::silentAudio : PortRole::scratchAudio;
        else if (lilv_port_is_a (plugin, port, control))
        {
            role = isInput ? PortRole::controlInput : PortRole::controlOutput;
            // lilv reports NaN for a port that declares no default; such a port starts at 0.
            plan.controlValues[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
        }
        else if (lilv_port_is_a (plugin, port, atom))
            role = isInput ? PortRole::atomInput : PortRole::atomOutput;
    }

    for (const auto& [symbol, value] : settings)
    {
        auto* symbolNode = lilv_new_string (world, symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode);
        lilv_node_free (symbolNode);

        if (port == nullptr)
        {
            std::fprintf (stderr, "korva-instances-lv2: no port \"%s\"\n", symbol.c_str());
            std::exit (2);
        }

        // Runs after the loop over the ports, so a setting replaces the default, and when a symbol
        // is given twice the later value wins.
        plan.controlValues[lilv_port_get_index (plugin, port)] = value;
    }

    for (auto* node : { audio, cv, control, atom, input, sideChain })
        lilv_node_free (node);

    return plan;
}

/** One instance with the buffers its ports are connected to, for the whole run. */
struct Instance
{
    // A multiple of 8, since the buffers are made of 8192 / 8 = 1024 uint64_t, which gives the
    // atoms the 64-bit alignment they need.
    static constexpr uint32_t atomBytes = 8192;

    LilvInstance* lilv = nullptr;
    // The plug-in keeps pointers into the inner vectors. Adding another buffer may move the inner
    // vectors, but their heap storage stays put; resizing one of them would break the connection.
    std::vector<std::vector<float>> mainIn, mainOut, scratch;
    // This instance's own copy of the planned values, at full size before any port is connected,
    // so that the address of each element stays valid.
    std::vector<float> controls;
    std::vector<std::vector<uint64_t>> atomIns, atomOuts;

    Instance (const LilvPlugin* plugin, const PortPlan& plan, const HostFeatures& host, double rate, uint32_t block)
        : controls (plan.controlValues)
    {
        // On failure lilv stays null and the constructor returns early; the caller has to test it
        // before using the instance.
        lilv = lilv_plugin_instantiate (plugin, rate, host.list.data());

        if (lilv == nullptr)
            return;

        for (uint32_t index = 0; index < plan.roles.size(); ++index)
        {
            void* data = nullptr;

            switch (plan.roles[index])
            {
                case PortRole::mainInput: data = mainIn.emplace_back (block, 0.0f).data(); break;
                case PortRole::mainOutput: data = mainOut.emplace_back (block, 0.0f).data(); break;
                case PortRole::silentAudio:
                case PortRole::scratchAudio: data = scratch.emplace_back (block, 0.0f).data(); break;
                case PortRole::controlInput:
                case PortRole::controlOutput: data = &controls[index]; break;
                case PortRole::atomInput: data = atomIns.emplace_back (atomBytes / 8, 0).data(); break;
                case PortRole::atomOutput: data = atomOuts.emplace_back (atomBytes / 8, 0).data(); break;
                case PortRole::unconnected: break;
            }

            // Every port is connected, even if to null, before the instance is activated or run.
            lilv_instance_connect_port (lilv, index, data);
        }

        resetAtoms();
        lilv_instance_activate (lilv);
    }

    // Runs before the member vectors are destroyed, so the connected buffers still exist while the
    // plug-in shuts down.
    ~Instance()
    {
        if (lilv == nullptr)
            return;

        lilv_instance_deactivate (lilv);
        lilv_instance_free (lilv);
    }

    /** Empty input sequences and output sequences announcing their capacity, before every
        run as a host does. */
    void resetAtoms()
    {
        for (auto& buffer : atomIns)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
            // An atom's size leaves out its own header, so an empty sequence is just the 8-byte
            // body (unit and pad) with no events after it.
            sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
            sequence->atom.type = mapUri (nullptr, LV2_ATOM__Sequence);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }

        for (auto& buffer : atomOuts)
        {
            auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());
            // The capacity left after the atom header: 8192 - 8 = 8184 bytes.
            atom->size = atomBytes - sizeof (LV2_Atom);
            atom->type = mapUri (nullptr, LV2_ATOM__Chunk);
        }
    }

    // A copy would free the same lilv instance twice, and its ports would still point into the
    // original's buffers.
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;
};

} // namespace

int main (int argc, char** argv)
{
    constexpr auto usage = "korva-instances-lv2 [--instances N] [--seconds S] [--block B] URI[,symbol=value]...";
    const auto options = optionsOrUsage (argc, argv, usage, PluginWord::required);
    const auto instances = options.instances;
    const auto seconds = options.seconds;
    const auto block = static_cast<uint32_t> (options.block);
    const auto& spec = options.plugin;

    // URI[,symbol=value]...
    std::vector<std::pair<std::string, float>> settings;
    // Without a comma, find gives npos and substr takes the whole text as the URI.
    const auto uri = spec.substr (0, spec.find (','));

    // Start is always at the comma before the item. For "u,a=1,b=2" it is 1 and end is 5, giving
    // "a=1"; then start is 5 and end is npos, giving "b=2", and the loop stops.
    for (auto start = spec.find (','); start != std::string::npos;)
    {
        const auto end = spec.find (',', start + 1);
        const auto item = spec.substr (start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        const auto equals = item.find ('=');

        if (equals == std::string::npos)
        {
            std::fprintf (stderr, "usage: %s\n", usage);
            return 2;
        }

        settings.emplace_back (item.substr (0, equals), std::strtof (item.c_str() + equals + 1, nullptr));
        start = end;
    }

    constexpr double rate = 48000.0;
    // The host's start-up (loading the world's descriptions) is not a plug-in's cost.
    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    auto* uriNode = lilv_new_uri (world, uri.c_str());
    // The plug-in belongs to the world, so it outlives the URI node used to find it but not the
    // world itself.
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "korva-instances-lv2: %s is not installed (LV2_PATH)\n", uri.c_str());
        return 1;
    }

    HostFeatures host (rate, static_cast<int32_t> (block));
    auto* required = lilv_plugin_get_required_features (plugin);

    // Checked before anything is instantiated, so that the message can name the feature the
    // plug-in needs.
    LILV_FOREACH (nodes, i, required)
        if (! host.provides (lilv_node_as_uri (lilv_nodes_get (required, i))))
        {
            std::fprintf (stderr, "korva-instances-lv2: %s needs %s\n", uri.c_str(), lilv_node_as_uri (lilv_nodes_get (required, i)));
            return 1;
        }

    lilv_nodes_free (required);
    const auto plan = planPorts (world, plugin, settings);

    // The run loop below writes to mainIn[0] and mainIn[1] without checking, and relies on this
    // test.
    if (plan.mainInputs != 2 || plan.mainOutputs != 2)
    {
        std::fprintf (stderr, "korva-instances-lv2: %s is not a stereo effect\n", uri.c_str());
        return 1;
    }

    // Held by pointer because an Instance can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<Instance>> running;

    // Each instance gets its own stretch of a long noise.
    const auto noise = makeNoise (static_cast<size_t> (rate));
    const auto noiseFrames = noise[0].size();

    const auto figures = measureSession (
        instances, seconds, rate, static_cast<int> (block),
        [&] (int)
        {
            running.push_back (std::make_unique<Instance> (plugin, plan, host, rate, block));
            // A failed instance stays in the vector, so running.size() is its number, counted from
            // 1, in the error message below.
            return running.back()->lilv != nullptr;
        },
        [&] (int blockIndex)
        {
            for (size_t i = 0; i < running.size(); ++i)
            {
                auto& instance = *running[i];
                const auto offset = noiseOffset (blockIndex, i, block, noiseFrames);

                for (size_t channel = 0; channel < 2; ++channel)
                    std::memcpy (instance.mainIn[channel].data(), noise[channel].data() + offset, block * sizeof (float));

                // Has to come before every run: the plug-in replaces the capacity in its output
                // atoms with what it wrote, and would otherwise read that as the room it has.
                instance.resetAtoms();
                lilv_instance_run (instance.lilv, block);
            }
        });

    if (! figures)
    {
        std::fprintf (stderr, "korva-instances-lv2: instance %zu of %s failed\n", running.size(), uri.c_str());
        return 1;
    }

    std::printf ("plug-in: %s\n", uri.c_str());
    std::printf ("instances: %d, %u-sample blocks\n", instances, block);
    print (*figures);

    // The instances have to go before the world their plug-in came from; left to the end of main,
    // they would be destroyed after it.
    running.clear();
    lilv_world_free (world);
    return 0;
}
