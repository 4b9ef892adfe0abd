/*
 * Hosts an LV2 plug-in through lilv and drives it block by block, checking what it writes. The
 * host object loads the bundle, hands out URIDs and prepares the feature lists; each instance
 * borrows all of that, so it must be destroyed before its host. Constructing an instance
 * instantiates the plug-in, connects its ports to buffers the instance owns, then activates it.
 * After that, process copies input into those buffers, calls run and collects audio, events and
 * guard findings. Control values live in one array that the ports, the tests and the state
 * callbacks share.
 */
#include "LilvHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>

namespace
{
// Filled in behind the output sequence before each run and compared afterwards. An overrun that
// happens to write this same byte goes unnoticed.
constexpr uint8_t guardValue = 0xa5;

LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<LilvHost*> (handle)->map (uri);
}

const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    // The caller gets a bare pointer, so the text must outlive this call. It holds only until the
    // next unmap on the same thread.
    static thread_local std::string text;
    text = static_cast<LilvHost*> (handle)->unmap (urid);
    return text.c_str();
}
} // namespace

LilvHost::LilvHost (const std::string& bundlePath)
{
    lilvWorld = lilv_world_new();

    // LV2 bundle URIs end in a slash, as the files in the bundle are resolved against them.
    auto* bundle = lilv_new_file_uri (lilvWorld, nullptr, (bundlePath + "/").c_str());
    lilv_world_load_bundle (lilvWorld, bundle);
    lilv_node_free (bundle);

    // The plug-in belongs to the world and is not freed here; it is null when the bundle does not
    // contain this URI.
    lilvPlugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilvWorld), uri ("urn:vantrell:korva"));

    // Both features keep the address of this host, one reason it must not be copied.
    mapFeatureData = { this, mapUri };
    unmapFeatureData = { this, unmapUrid };

    const auto intType = map (LV2_ATOM__Int), longType = map (LV2_ATOM__Long);
    const LV2_Options_Option sampleRateOption { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &sampleRate };
    // A zero key with a null value ends an options array.
    const LV2_Options_Option end { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    // Options point at the members holding the values, and the features below point into these
    // vectors, so neither may be resized afterwards.
    int32Options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
        sampleRateOption,
        end,
    };

    // Audacity's order and types: the sample rate first, 8-byte block lengths.
    int64Options = {
        sampleRateOption,
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int64_t), longType, &nominalBlockLong },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int64_t), longType, &maxBlockLong },
        end,
    };

    // Entries 2 and 3 carry the same URI with different option arrays; a list takes one or the
    // other. The lists store addresses of these elements, so the vector must not grow later.
    featureStorage = {
        { LV2_URID__map, &mapFeatureData },
        { LV2_URID__unmap, &unmapFeatureData },
        { LV2_OPTIONS__options, int32Options.data() },
        { LV2_OPTIONS__options, int64Options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };

    featureLists[BlockLengthOffer::int32Options] = { &featureStorage[0], &featureStorage[1], &featureStorage[2], &featureStorage[4], nullptr };
    featureLists[BlockLengthOffer::int64Options] = { &featureStorage[0], &featureStorage[1], &featureStorage[3], &featureStorage[4], nullptr };
    featureLists[BlockLengthOffer::uridMapOnly] = { &featureStorage[0], nullptr };
    // One null entry makes a valid list with nothing in it, rather than a null list.
    featureLists[BlockLengthOffer::noFeatures] = { nullptr };
}

LilvHost::~LilvHost()
{
    // The nodes belong to the world, so they go before it does.
    for (auto* node : nodes)
        lilv_node_free (node);

    lilv_world_free (lilvWorld);
}

const LV2_Feature* const* LilvHost::features (BlockLengthOffer offer)
{
    return featureLists.at (offer).data();
}

LV2_URID LilvHost::map (const std::string& uri)
{
    if (const auto found = uridByUri.find (uri); found != uridByUri.end())
        return found->second;

    uriByUrid.push_back (uri);
    // The size after the push is the URID, so numbering starts at 1 and 0 stays free to mean none.
    // The third new URI gets 3 and sits at index 2.
    const auto urid = static_cast<LV2_URID> (uriByUrid.size());
    uridByUri.emplace (uri, urid);
    return urid;
}

std::string LilvHost::unmap (LV2_URID urid) const
{
    // Zero and numbers not yet handed out give an empty string.
    return urid >= 1 && urid <= uriByUrid.size() ? uriByUrid[urid - 1] : std::string();
}

const LilvNode* LilvHost::uri (const std::string& text)
{
    // Each call makes a new node, even for a text seen before; all of them stay until the host
    // goes.
    nodes.push_back (lilv_new_uri (lilvWorld, text.c_str()));
    return nodes.back();
}

LilvTestInstance::LilvTestInstance (LilvHost& hostToUse, const Setup& setupToUse)
    : host (hostToUse),
      setup (setupToUse)
{
    const auto* plugin = host.plugin();
    instance = lilv_plugin_instantiate (plugin, setup.sampleRate, host.features (setup.offer));

    // Leaves the instance null, which isValid reports and the destructor checks; no port or buffer
    // is set up.
    if (instance == nullptr)
        return;

    const auto* audioPort = host.uri (LV2_CORE__AudioPort);
    const auto* controlPort = host.uri (LV2_CORE__ControlPort);
    const auto* atomPort = host.uri (LV2_ATOM__AtomPort);
    const auto* inputPort = host.uri (LV2_CORE__InputPort);
    const auto* designation = host.uri (LV2_CORE__designation);

    floatType = host.map (LV2_ATOM__Float);
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Sized once, before any port is connected, because the plug-in keeps addresses into it. It is
    // indexed by port number, so entries of other port types stay unused.
    controls.assign (numPorts, 0.0f);
    atomInput.assign (8192 / sizeof (uint64_t), 0);
    // 64-bit elements give the 8-byte alignment atoms need. The byte count is rounded up: a
    // capacity of 5 needs 8 + 5 + 64 = 77 bytes and gets 10 elements, or 80.
    atomOutput.assign ((sizeof (LV2_Atom) + setup.atomOutputCapacity + outputGuardBytes + sizeof (uint64_t) - 1) / sizeof (uint64_t), 0);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputPort);

        if (lilv_port_is_a (plugin, port, audioPort))
        {
            (isInput ? audioInputs : audioOutputs).push_back (index);
            (isInput ? inputBuffers : outputBuffers).emplace_back (largestRun, 0.0f);
            // Adding further channels may move the inner vectors, but not their samples, so this
            // address stays good.
            lilv_instance_connect_port (instance, index, (isInput ? inputBuffers : outputBuffers).back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlPort))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            // Only control ports are entered, outputs included; looking up an audio or atom port's
            // symbol throws.
            controlIndices[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = index;

            auto* designated = lilv_port_get (plugin, port, designation);
            const auto connect = designated != nullptr ? setup.connectDesignatedPorts : setup.connectParameterPorts;
            lilv_node_free (designated);

            if (connect)
                lilv_instance_connect_port (instance, index, &controls[index]);
        }
        else if (lilv_port_is_a (plugin, port, atomPort) && setup.connectAtomPorts)
        {
            // Atom ports of the same direction share one buffer.
            lilv_instance_connect_port (instance, index, isInput ? atomInput.data() : atomOutput.data());
        }
    }

    lilv_instance_activate (instance);
}

LilvTestInstance::~LilvTestInstance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

uint32_t LilvTestInstance::portIndex (const std::string& symbol) const
{
    return controlIndices.at (symbol);
}

float& LilvTestInstance::control (const std::string& symbol)
{
    // This is the very float the port is connected to, so a change is seen at the next run. With
    // the port left unconnected, the plug-in does not see it.
    return controls[portIndex (symbol)];
}

std::vector<std::vector<float>> LilvTestInstance::process (const std::vector<std::vector<float>>& input, uint32_t runLength,
                                                           const RealtimeRules* guardRules)
{
    return process (input, std::vector<uint32_t> { runLength }, guardRules);
}

std::vector<std::vector<float>> LilvTestInstance::process (const std::vector<std::vector<float>>& input,
                                                           const std::vector<uint32_t>& runLengths, const RealtimeRules* guardRules)
{
    const auto length = input.empty() ? size_t { 0 } : input.front().size();
    std::vector<std::vector<float>> output (outputBuffers.size(), std::vector<float> (length));

    // Lengths must not be empty, and each must be from 1 to largestRun, the size of the channel
    // buffers. The last run is cut short: 1000 samples with lengths 512 and 64 run as 512, 64 and
    // 424.
    for (size_t start = 0, call = 0; start < length; start += runLengths[call++ % runLengths.size()])
    {
        const auto count = static_cast<uint32_t> (std::min<size_t> (runLengths[call % runLengths.size()], length - start));

        // When the input has fewer channels than the plug-in, its last one feeds the rest, so mono
        // input reaches both sides of a stereo plug-in.
        for (size_t channel = 0; channel < inputBuffers.size(); ++channel)
            std::copy_n (input[std::min (channel, input.size() - 1)].begin() + static_cast<long> (start), count, inputBuffers[channel].begin());

        // As hosts do: an empty input sequence (or one note), and the output's size
        // announces its capacity.
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (atomInput.data());
        // An atom's size leaves out its own header, so an empty sequence has size 8. Resetting it
        // drops the previous run's notes.
        in->atom = { sizeof (LV2_Atom_Sequence_Body), host.map (LV2_ATOM__Sequence) };
        in->body = { 0, 0 };

        for (uint32_t note = 0; setup.sendMidiEachRun && note < setup.notesEachRun; ++note)
        {
            auto* event = lv2_atom_sequence_end (&in->body, in->atom.size);
            // Notes fall on successive frames and pile up on the last one, which keeps times in
            // order and inside the run: in a run of 64, note 70 lands on frame 63.
            event->time.frames = std::min (note, count - 1);
            event->body = { 3, host.map (LV2_MIDI__MidiEvent) };
            const uint8_t noteOn[] { 0x90, static_cast<uint8_t> (60 + note % 24), 100 };
            std::memcpy (event + 1, noteOn, sizeof (noteOn));
            // The 3 MIDI bytes are padded to 8, so a note adds 16 + 8 = 24 bytes. After the
            // 16-byte sequence header, 340 notes fit in the 8192-byte buffer.
            in->atom.size += static_cast<uint32_t> (sizeof (LV2_Atom_Event) + lv2_atom_pad_size (event->body.size));
        }

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOutput.data());
        const auto capacity = setup.atomOutputCapacity;
        auto* guard = reinterpret_cast<uint8_t*> (atomOutput.data()) + sizeof (LV2_Atom) + capacity;
        std::fill_n (guard, outputGuardBytes, guardValue);
        // Set again for each run, since the plug-in replaces size and type with those of its
        // sequence. If it writes nothing, the chunk type remains and is reported below.
        out->atom = { capacity, host.map (LV2_ATOM__Chunk) };

        if (guardRules != nullptr)
        {
            // Covers the run alone: it is stopped before the report is appended, which may
            // allocate. Inside this block the name hides the byte pointer, which is used again
            // after it.
            ScopedRealtimeGuard guard (guardRules);
            lilv_instance_run (instance, count);
            guard.stop();
            realtimeViolations += guard.violations();
            realtimeReport += guard.describe();
        }
        else
        {
            lilv_instance_run (instance, count);
        }

        for (size_t channel = 0; channel < outputBuffers.size(); ++channel)
            std::copy_n (outputBuffers[channel].begin(), count, output[channel].begin() + static_cast<long> (start));

        if (std::any_of (guard, guard + outputGuardBytes, [] (uint8_t byte) { return byte != guardValue; }))
            ++outputOverruns;

        // A buffer too small for a sequence's body can only say "no events" (size 0).
        if (setup.connectAtomPorts && ! (out->atom.size == 0 && capacity < sizeof (LV2_Atom_Sequence_Body)))
        {
            // The header is checked before the walk, because the walk relies on its size to know
            // where to stop.
            if (out->atom.type != host.map (LV2_ATOM__Sequence) || out->atom.size < sizeof (LV2_Atom_Sequence_Body)
                || out->atom.size > capacity)
                outputEvents.push_back ("not a sequence");
            else
                LV2_ATOM_SEQUENCE_FOREACH (out, event)
                {
                    const auto isObject = event->body.type == host.map (LV2_ATOM__Object);
                    outputEvents.push_back (host.unmap (isObject ? reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype
                                                                 : event->body.type));
                }
        }
    }

    return output;
}

LilvState* LilvTestInstance::saveState (bool withPortValues)
{
    // The callback receives only the instance pointer, so the choice travels in a member. The
    // caller frees the returned state.
    withPortValuesInState = withPortValues;
    return lilv_state_new_from_instance (host.plugin(), instance, host.mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                         [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
                                         {
                                             auto& me = *static_cast<LilvTestInstance*> (self);

                                             if (! me.withPortValuesInState)
                                                 return nullptr;

                                             *size = sizeof (float);
                                             *type = me.floatType;
                                             return &me.control (symbol);
                                         },
                                         this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
}

void LilvTestInstance::restoreState (const LilvState* state)
{
    // Port values go into the shared controls, where connected ports pick them up at the next run.
    lilv_state_restore (state, instance,
                        [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t)
                        {
                            // Values of another size, such as an 8-byte double, are skipped and
                            // the control keeps what it had.
                            if (size == sizeof (float))
                                std::memcpy (&static_cast<LilvTestInstance*> (self)->control (symbol), value, sizeof (float));
                        },
                        this, 0, host.features (setup.offer));
}
