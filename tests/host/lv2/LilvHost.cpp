#include "LilvHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

namespace
{
LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<LilvHost*> (handle)->map (uri);
}

const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    static thread_local std::string text;
    text = static_cast<LilvHost*> (handle)->unmap (urid);
    return text.c_str();
}
} // namespace

LilvHost::LilvHost (const std::string& bundlePath)
{
    lilvWorld = lilv_world_new();

    auto* bundle = lilv_new_file_uri (lilvWorld, nullptr, (bundlePath + "/").c_str());
    lilv_world_load_bundle (lilvWorld, bundle);
    lilv_node_free (bundle);

    lilvPlugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilvWorld), uri ("urn:vantrell:korva"));

    mapFeatureData = { this, mapUri };
    unmapFeatureData = { this, unmapUrid };
    sequenceSize = 8192;

    const auto intType = map (LV2_ATOM__Int);
    options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    featureStorage = {
        { LV2_URID__map, &mapFeatureData },
        { LV2_URID__unmap, &unmapFeatureData },
        { LV2_OPTIONS__options, options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };

    for (auto& feature : featureStorage)
        featureList.push_back (&feature);

    featureList.push_back (nullptr);
}

LilvHost::~LilvHost()
{
    for (auto* node : nodes)
        lilv_node_free (node);

    lilv_world_free (lilvWorld);
}

LV2_URID LilvHost::map (const std::string& uri)
{
    if (const auto found = uridByUri.find (uri); found != uridByUri.end())
        return found->second;

    uriByUrid.push_back (uri);
    const auto urid = static_cast<LV2_URID> (uriByUrid.size());
    uridByUri.emplace (uri, urid);
    return urid;
}

std::string LilvHost::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uriByUrid.size() ? uriByUrid[urid - 1] : std::string();
}

const LilvNode* LilvHost::uri (const std::string& text)
{
    nodes.push_back (lilv_new_uri (lilvWorld, text.c_str()));
    return nodes.back();
}

LilvTestInstance::LilvTestInstance (LilvHost& hostToUse, double sampleRate, uint32_t outputCapacityInBytes)
    : host (hostToUse),
      outputCapacity (outputCapacityInBytes)
{
    const auto* plugin = host.plugin();
    instance = lilv_plugin_instantiate (plugin, sampleRate, host.features());

    if (instance == nullptr)
        return;

    const auto* audioPort = host.uri (LV2_CORE__AudioPort);
    const auto* controlPort = host.uri (LV2_CORE__ControlPort);
    const auto* atomPort = host.uri (LV2_ATOM__AtomPort);
    const auto* inputPort = host.uri (LV2_CORE__InputPort);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    controls.assign (numPorts, 0.0f);
    inputBuffer.assign (8552 / sizeof (uint64_t) + 1, 0);
    outputBuffer.assign ((outputCapacity + sizeof (LV2_Atom)) / sizeof (uint64_t) + 1, 0);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);

        if (lilv_port_is_a (plugin, port, audioPort))
        {
            audio.emplace_back (LilvHost::blockLength, 0.0f);
            lilv_instance_connect_port (instance, index, audio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlPort))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, index, &controls[index]);
        }
        else if (lilv_port_is_a (plugin, port, atomPort))
        {
            lilv_instance_connect_port (instance, index,
                                        lilv_port_is_a (plugin, port, inputPort) ? inputBuffer.data() : outputBuffer.data());
        }
    }

    lv2_atom_forge_init (&forge, host.mapFeature());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputBuffer.data()), inputBuffer.size() * sizeof (uint64_t));
    lv2_atom_forge_sequence_head (&forge, &inputFrame, 0);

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

void LilvTestInstance::sendGet (const std::string& propertyUri, const std::string& subjectUri)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, host.map (LV2_PATCH__Get));

    if (! subjectUri.empty())
    {
        lv2_atom_forge_key (&forge, host.map (LV2_PATCH__subject));
        lv2_atom_forge_urid (&forge, host.map (subjectUri));
    }

    if (! propertyUri.empty())
    {
        lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, host.map (propertyUri));
    }

    lv2_atom_forge_pop (&forge, &frame);
}

void LilvTestInstance::sendSet (const std::string& propertyUri, float value)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, host.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, host.map (propertyUri));
    lv2_atom_forge_key (&forge, host.map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);
}

LilvTestInstance::Block LilvTestInstance::runBlock (const RealtimeRules* guardRules)
{
    // As hosts do: the output's size announces its capacity, and the plug-in rewrites it.
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (outputBuffer.data());
    output->atom.type = host.map (LV2_ATOM__Chunk);
    output->atom.size = outputCapacity;

    Block block;

    if (guardRules != nullptr)
    {
        ScopedRealtimeGuard guard (guardRules);
        lilv_instance_run (instance, LilvHost::blockLength);
        guard.stop();
        block.realtimeViolations = guard.violations();
        block.realtimeReport = guard.describe();
    }
    else
    {
        lilv_instance_run (instance, LilvHost::blockLength);
    }

    const auto patchSet = host.map (LV2_PATCH__Set);

    if (output->atom.type == host.map (LV2_ATOM__Sequence))
    {
        LV2_ATOM_SEQUENCE_FOREACH (output, event)
        {
            if (event->body.type != forge.Object)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, host.map (LV2_PATCH__property), &property, host.map (LV2_PATCH__value), &value, 0);

            if (property != nullptr && property->type == forge.URID && value != nullptr && value->type == forge.Float)
                block.replies.emplace_back (host.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body),
                                            reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
    }

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputBuffer.data()), inputBuffer.size() * sizeof (uint64_t));
    lv2_atom_forge_sequence_head (&forge, &inputFrame, 0);
    return block;
}
