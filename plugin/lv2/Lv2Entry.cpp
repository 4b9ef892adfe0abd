// The LV2 entry points of the plug-in binary. They wrap those of JUCE's LV2 client (renamed
// at compile time, see plugin/CMakeLists.txt) to give hosts what the client does not:
// - the parameters as control ports, kept in agreement with the editor (ControlPortSync);
// - instances for hosts that give no URID map, no options or bounded block length, or that
//   send the block length as another integer type (HostBlockOptions), with run() calls of
//   any length processed in pieces the processor was prepared for;
// - the audio of every run() straight to the processor (DirectRun), so that nothing is
//   allocated on the host's audio thread; the client runs with no samples only when the
//   host sent events or a state change is to be announced;
// - no writes through ports a host leaves unconnected: buffers of ours stand in for them,
//   and of the client's output events the host gets those it can use (HostOutput);
// - our description of the bundle (BundleDescription).
// Everything else goes to the client unchanged.

#include "BundleDescription.h"
#include "ControlPortSync.h"
#include "DirectRun.h"
#include "HostBlockOptions.h"
#include "HostOutput.h"
#include "Lv2Ports.h"
#include "../CreatedProcessorWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    Instance (LV2_Handle clientHandle, juce::AudioProcessor& processor, uint32_t preparedLength, const LV2_URID_Map& map)
        : client (clientHandle),
          layout { static_cast<uint32_t> (processor.getTotalNumInputChannels()), static_cast<uint32_t> (processor.getTotalNumOutputChannels()) },
          blockLength (preparedLength),
          controls (lv2ControlPortParameters (processor)),
          numChannels (std::max (layout.numAudioInputs, layout.numAudioOutputs)),
          audioInputs (layout.numAudioInputs, nullptr),
          audioOutputs (layout.numAudioOutputs, nullptr),
          silence (preparedLength, 0.0f),
          standInOutputs (numChannels, std::vector<float> (preparedLength, 0.0f)),
          pieceInputs (numChannels, nullptr),
          pieceOutputs (numChannels, nullptr),
          hostOutput (map),
          clientConnections (layout.atomOutput() + 1),
          direct (std::make_unique<DirectRun> (processor))
    {
    }

    /** Hands a buffer to one of the client's audio or atom ports unless the client holds
        it already: a host that keeps its buffers makes no calls at each run. */
    void connectClient (const LV2_Descriptor& descriptor, uint32_t port, void* data) noexcept
    {
        auto& held = clientConnections[port];

        if (held.has_value() && *held == data)
            return;

        held = data;
        descriptor.connect_port (client, port, data);
    }

    LV2_Handle client;
    Lv2PortLayout layout;
    uint32_t blockLength;
    ControlPortSync controls;
    uint32_t numChannels; // the processor's buffer: as many as the larger side

    // What the host connected; null where it connected nothing (yet).
    std::vector<const float*> audioInputs;
    std::vector<float*> audioOutputs;
    const LV2_Atom_Sequence* atomInput = nullptr;
    LV2_Atom_Sequence* atomOutput = nullptr;
    std::array<const float*, numLv2ControlPorts> controlPorts {};

    // Stand-ins for unconnected ports, one prepared block long: one output per channel, as
    // the processor works in place on them.
    std::vector<float> silence;
    std::vector<std::vector<float>> standInOutputs;

    // One piece's buffers, as the processor gets them.
    std::vector<const float*> pieceInputs;
    std::vector<float*> pieceOutputs;

    ScratchSequence clientOutput;
    HostOutput hostOutput;

    // What each of the client's audio and atom ports holds; empty before the first run.
    std::vector<std::optional<void*>> clientConnections;

    // Listens to the processor, so it goes before the client deletes the processor.
    std::unique_ptr<DirectRun> direct;
};

/** URIDs for a host that maps none (lv2apply): the client needs them for its own atoms,
    which such a host neither sends nor reads. Used only while instances are made. */
LV2_URID_Map& fallbackUridMap()
{
    static std::mutex lock;
    static std::map<std::string, LV2_URID> ids;
    static LV2_URID_Map map { nullptr, [] (LV2_URID_Map_Handle, const char* uri) -> LV2_URID
                              {
                                  const std::lock_guard<std::mutex> guard (lock);
                                  return ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1)).first->second;
                              } };
    return map;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* hostMap = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    const auto* map = hostMap != nullptr ? hostMap : &fallbackUridMap();
    const LV2_Feature mapFeature { LV2_URID__map, const_cast<LV2_URID_Map*> (map) };

    // The client insists on both features and on a 4-byte block length: it gets them
    // from us, whatever the host gave.
    const auto hostOptions = HostBlockOptions::read (static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options)), *map);
    const auto blockLength = static_cast<int32_t> (hostOptions.lengthToPrepare());
    const LV2_Options_Option clientOptions[] {
        { LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          map->map (map->handle, LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (clientOptions) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    std::vector<const LV2_Feature*> clientFeatures;

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) != 0 && std::strcmp ((*feature)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0
            && std::strcmp ((*feature)->URI, LV2_URID__map) != 0)
            clientFeatures.push_back (*feature);

    clientFeatures.push_back (&mapFeature);
    clientFeatures.push_back (&optionsFeature);
    clientFeatures.push_back (&boundedFeature);
    clientFeatures.push_back (nullptr);

    LV2_Handle handle = nullptr;

    try
    {
        CreatedProcessorWatch watch;
        handle = client().instantiate (&client(), sampleRate, bundlePath, clientFeatures.data());

        if (handle == nullptr)
            return nullptr;

        auto* processor = watch.getProcessor();

        if (processor == nullptr)
        {
            client().cleanup (handle);
            return nullptr;
        }

        return new Instance (handle, *processor, static_cast<uint32_t> (blockLength), *map);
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
    const auto& layout = instance.layout;

    // Audio and atom ports reach the client in run(), where a null one is replaced.
    if (port < layout.numAudioInputs)
        instance.audioInputs[port] = static_cast<const float*> (data);
    else if (port < layout.atomInput())
        instance.audioOutputs[port - layout.numAudioInputs] = static_cast<float*> (data);
    else if (port == layout.atomInput())
        instance.atomInput = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == layout.atomOutput())
        instance.atomOutput = static_cast<LV2_Atom_Sequence*> (data);
    else if (const auto control = layout.controlIndexOf (port); control >= 0)
        instance.controlPorts[static_cast<size_t> (control)] = static_cast<const float*> (data);
    else if (port <= layout.enabled())
    {
        client().connect_port (instance.client, port, data); // the client checks these for null

        if (port == layout.latency())
            instance.direct->setLatencyPort (static_cast<float*> (data));
        else if (port == layout.freeWheeling())
            instance.direct->setFreeWheelingPort (static_cast<const float*> (data));
        else if (port == layout.enabled())
            instance.direct->setEnabledPort (static_cast<const float*> (data));
    }
}

void activate (LV2_Handle handle)
{
    client().activate (static_cast<Instance*> (handle)->client);
}

/** The client reads the host's events and announces state changes: it runs with no
    samples, so its buffer, sized for the prepared length, is never resized or reallocated. */
void runClientForEvents (Instance& instance) noexcept
{
    const auto& layout = instance.layout;
    const auto& descriptor = client();

    for (uint32_t channel = 0; channel < layout.numAudioInputs; ++channel)
        instance.connectClient (descriptor, layout.audioInput (channel), instance.silence.data());

    for (uint32_t channel = 0; channel < layout.numAudioOutputs; ++channel)
        instance.connectClient (descriptor, layout.audioOutput (channel), instance.standInOutputs[channel].data());

    instance.connectClient (descriptor, layout.atomInput(), const_cast<LV2_Atom_Sequence*> (instance.atomInput));
    instance.connectClient (descriptor, layout.atomOutput(), instance.clientOutput.prepared());

    descriptor.run (instance.client, 0);
    instance.hostOutput.append (*instance.clientOutput.get(), 0);
}

[[gnu::hot]] void run (LV2_Handle handle, uint32_t sampleCount)
{
    auto& instance = *static_cast<Instance*> (handle);
    const auto& layout = instance.layout;
    instance.controls.takeHostValues (instance.controlPorts.data());

    instance.hostOutput.begin (instance.atomOutput);

    const auto* events = instance.atomInput;

    if (instance.direct->clientHasWork (events != nullptr && events->atom.size > sizeof (LV2_Atom_Sequence_Body)))
        runClientForEvents (instance);

    // The processor takes at most the block length it was prepared for.
    for (uint32_t done = 0; done < sampleCount; done += instance.blockLength)
    {
        for (uint32_t channel = 0; channel < instance.numChannels; ++channel)
        {
            const auto* input = channel < layout.numAudioInputs ? instance.audioInputs[channel] : nullptr;
            auto* output = channel < layout.numAudioOutputs ? instance.audioOutputs[channel] : nullptr;
            instance.pieceInputs[channel] = input != nullptr ? input + done : instance.silence.data();
            instance.pieceOutputs[channel] = output != nullptr ? output + done : instance.standInOutputs[channel].data();
        }

        instance.direct->process (instance.pieceInputs.data(), instance.pieceOutputs.data(), static_cast<int> (instance.numChannels),
                                  static_cast<int> (std::min (sampleCount - done, instance.blockLength)));
    }
}

void deactivate (LV2_Handle handle)
{
    client().deactivate (static_cast<Instance*> (handle)->client);
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (static_cast<Instance*> (handle));
    instance->direct.reset();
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
    return clientState()->restore (static_cast<Instance*> (handle)->client, retrieve, state, flags, features);
}

int writeBundleDescription (const char* libraryPath)
{
    const auto* recall = static_cast<const TurtleRecall*> (client().extension_data (turtleRecallUri));

    if (recall == nullptr || recall->doRecall (libraryPath) != 0)
        return 1;

    const juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    const auto processor = juce::rawToUniquePtr (createPluginFilter());
    juce::MemoryBlock defaultState;
    processor->getStateInformation (defaultState);

    const auto library = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (libraryPath));
    const auto result = BundleDescription::writeBundle (library.getParentDirectory(),
                                                        BundleDescription::korvaFacts (*processor, JucePlugin_LV2URI, defaultState));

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

/** While an editor is open, hands its parameter changes to the host's control ports. */
class ControlPortWriter : private juce::Timer
{
public:
    ControlPortWriter (Instance& instanceIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn)
        : instance (instanceIn), write (writeIn), controller (controllerIn)
    {
        timerCallback();
        startTimerHz (30);
    }

    ~ControlPortWriter() override { stopTimer(); }

private:
    void timerCallback() override
    {
        instance.controls.sendEditorValues ([this] (std::size_t index, float value)
                                            { write (controller, instance.layout.control (static_cast<uint32_t> (index)), sizeof (float), 0, &value); });
    }

    Instance& instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
};

/** The writers of the open editors, by the client's UI handle. UI thread only. */
std::map<LV2UI_Handle, std::unique_ptr<ControlPortWriter>>& portWriters()
{
    static std::map<LV2UI_Handle, std::unique_ptr<ControlPortWriter>> writers;
    return writers;
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller,
                            LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // The client's editor reaches its processor through instance access: give it the
    // client's instance instead of ours.
    Instance* instance = nullptr;
    std::vector<LV2_Feature> copies;

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        copies.push_back (**feature);

        if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
        {
            instance = static_cast<Instance*> ((*feature)->data);
            copies.back().data = instance->client;
        }
    }

    std::vector<const LV2_Feature*> pointers;

    for (auto& copy : copies)
        pointers.push_back (&copy);

    pointers.push_back (nullptr);

    const auto* clientUi = korva_juce_lv2ui_descriptor (0);
    auto* handle = clientUi->instantiate (clientUi, pluginUri, bundlePath, write, controller, widget, pointers.data());

    if (handle != nullptr && instance != nullptr && write != nullptr)
        portWriters()[handle] = std::make_unique<ControlPortWriter> (*instance, write, controller);

    return handle;
}

void cleanupUi (LV2UI_Handle handle)
{
    portWriters().erase (handle);
    korva_juce_lv2ui_descriptor (0)->cleanup (handle);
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
        copy.cleanup = cleanupUi;
        return copy;
    }();
    return &descriptor;
}
