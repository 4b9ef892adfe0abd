// The LV2 entry points of the plug-in binary. They wrap those of JUCE's LV2 client (renamed
// at compile time, see plugin/CMakeLists.txt) to add what the client lacks: the parameter
// values reported to the host (Lv2ParameterReport) and our edits to the bundle's
// description (BundleDescription). Everything else goes to the client unchanged.

#include "BundleDescription.h"
#include "ParameterReport.h"
#include "../CreatedProcessorWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* korva_juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* korva_juce_lv2ui_descriptor (uint32_t index);

namespace
{
// The client's extension through which JUCE's build step writes the bundle's .ttl files.
constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

const LV2_Descriptor& client()
{
    static const LV2_Descriptor& descriptor = *korva_juce_lv2_descriptor (0);
    return descriptor;
}

const LV2_State_Interface* clientState()
{
    return static_cast<const LV2_State_Interface*> (client().extension_data (LV2_STATE__interface));
}

const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;

    return nullptr;
}

struct Instance
{
    LV2_Handle client;
    Lv2ParameterReport report;

    // The client numbers its ports: audio inputs, audio outputs, then the atom input and output.
    uint32_t atomInputPort, atomOutputPort;
    const LV2_Atom_Sequence* input = nullptr;
    LV2_Atom_Sequence* output = nullptr;
};

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));

    if (map == nullptr)
        return nullptr;

    LV2_Handle handle = nullptr;

    try
    {
        CreatedProcessorWatch watch;
        handle = client().instantiate (&client(), sampleRate, bundlePath, features);

        if (handle == nullptr)
            return nullptr;

        auto* processor = watch.getProcessor();

        if (processor == nullptr)
        {
            client().cleanup (handle);
            return nullptr;
        }

        const auto audioPorts = static_cast<uint32_t> (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
        return new Instance { handle, Lv2ParameterReport (*map, JucePlugin_LV2URI, processor->getParameters()), audioPorts, audioPorts + 1 };
    }
    catch (...)
    {
        // A failed construction must not unwind into the host's C code.
        if (handle != nullptr)
            client().cleanup (handle);

        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *static_cast<Instance*> (handle);

    if (port == instance.atomInputPort)
        instance.input = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == instance.atomOutputPort)
        instance.output = static_cast<LV2_Atom_Sequence*> (data);

    client().connect_port (instance.client, port, data);
}

void activate (LV2_Handle handle)
{
    client().activate (static_cast<Instance*> (handle)->client);
}

void run (LV2_Handle handle, uint32_t sampleCount)
{
    auto& instance = *static_cast<Instance*> (handle);
    instance.report.readRequests (instance.input);

    // The host gives the output's capacity in its size; the client overwrites it.
    const auto outputCapacity = instance.output != nullptr ? instance.output->atom.size : 0;
    client().run (instance.client, sampleCount);
    instance.report.writeReplies (instance.output, outputCapacity);
}

void deactivate (LV2_Handle handle)
{
    client().deactivate (static_cast<Instance*> (handle)->client);
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (static_cast<Instance*> (handle));
    client().cleanup (instance->client);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                            uint32_t flags, const LV2_Feature* const* features)
{
    return clientState()->save (static_cast<Instance*> (handle)->client, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    auto& instance = *static_cast<Instance*> (handle);
    const auto status = clientState()->restore (instance.client, retrieve, state, flags, features);
    instance.report.requestAll();
    return status;
}

int writeBundleDescription (const char* libraryPath)
{
    const auto* recall = static_cast<const TurtleRecall*> (client().extension_data (turtleRecallUri));

    if (recall == nullptr || recall->doRecall (libraryPath) != 0)
        return 1;

    juce::MemoryBlock defaultState;
    {
        const juce::ScopedJuceInitialiser_GUI libraryInitialiser;
        const auto processor = juce::rawToUniquePtr (createPluginFilter());
        processor->getStateInformation (defaultState);
    }

    const auto library = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (libraryPath));
    const auto result = BundleDescription::editBundle (library.getParentDirectory(),
                                                       BundleDescription::korvaEdits (JucePlugin_LV2URI, defaultState));

    if (result.failed())
    {
        std::fprintf (stderr, "KORVA.lv2: %s\n", result.getErrorMessage().toRawUTF8());
        return 1;
    }

    return 0;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    static const TurtleRecall recall { writeBundleDescription };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return clientState() != nullptr ? &state : nullptr;

    if (std::strcmp (uri, turtleRecallUri) == 0)
        return &recall;

    // Any other interface of the client would be handed our instance, not its own.
    return nullptr;
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller,
                            LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // The client's editor reaches its processor through instance access: give it the
    // client's instance instead of ours.
    std::vector<LV2_Feature> copies;

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        copies.push_back (**feature);

        if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
            copies.back().data = static_cast<Instance*> ((*feature)->data)->client;
    }

    std::vector<const LV2_Feature*> pointers;

    for (auto& copy : copies)
        pointers.push_back (&copy);

    pointers.push_back (nullptr);

    const auto* clientUi = korva_juce_lv2ui_descriptor (0);
    return clientUi->instantiate (clientUi, pluginUri, bundlePath, write, controller, widget, pointers.data());
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor {
        client().URI,
        instantiate,
        connectPort,
        activate,
        run,
        deactivate,
        cleanup,
        extensionData,
    };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* clientUi = korva_juce_lv2ui_descriptor (index);

    if (clientUi == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor = [clientUi]
    {
        auto copy = *clientUi;
        copy.instantiate = instantiateUi;
        return copy;
    }();
    return &descriptor;
}
