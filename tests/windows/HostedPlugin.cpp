/*
 * Hosts one effect instance. The constructor takes the first audio effect class the factory lists,
 * creates its component and controller, connects them, hands the component's state to the
 * controller and switches processing on. Blocks and their parameter changes then go to the
 * processor, while parameter descriptions and values are read from the controller. States travel
 * as bytes through a MemoryStream. The module must outlive the instance, because every interface
 * pointer held here leads into the library's code.
 */
#include "HostedPlugin.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>
#include <stdexcept>

namespace vst3check
{
using namespace Steinberg;

namespace
{
// Only kResultOk passes: kResultFalse counts as a failure too, so a step the plug-in merely
// declines stops the host with, for instance, "activating the input bus failed (1)".
void require (tresult result, const char* what)
{
    if (result != kResultOk)
        throw std::runtime_error (std::string (what) + " failed (" + std::to_string (result) + ")");
}

/** For setComponentState: the SDK's base controller answers "not implemented" after the
    plug-in's own override has taken the values, so that answer is no refusal. */
void requireTaken (tresult result, const char* what)
{
    require (result == kNotImplemented ? kResultOk : result, what);
}

// Gives null for a null object or an unsupported interface. On success queryInterface has added a
// reference, which the caller owns and must release; the destructor does so for the three
// interfaces fetched this way.
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}
} // namespace

std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
    {
        // Widened to an unsigned 32-bit value, so the comparisons and shifts below never meet a
        // negative number.
        const auto c = static_cast<std::uint32_t> (*text);
        if (c < 0x80)
            result += static_cast<char> (c);
        else if (c < 0x800)
        {
            // Two bytes for 0x80 to 0x7FF: 0xB5 (the micro sign) gives 0xC0 | 2 = 0xC2, then 0x80
            // | 0x35 = 0xB5.
            result += static_cast<char> (0xC0 | (c >> 6));
            result += static_cast<char> (0x80 | (c & 0x3F));
        }
        else
        {
            // Three bytes from 0x800 up: 0x221E (infinity) becomes 0xE2, 0x88, 0x9E.
            result += static_cast<char> (0xE0 | (c >> 12));
            result += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char> (0x80 | (c & 0x3F));
        }
    }
    return result;
}

HostedPlugin::HostedPlugin (PluginModule& module, double sampleRate, int maxBlockSize)
{
    auto& factory = module.factory();
    TUID componentClass {};
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentClass, info.cid, sizeof (TUID));
            className = info.name;
            break;
        }
    }
    // The name doubles as the "found" mark, as it is set only when a class matches.
    if (className.empty())
        throw std::runtime_error ("the factory lists no audio effect");

    void* object = nullptr;
    require (factory.createInstance (componentClass, Vst::IComponent::iid, &object), "creating the component");
    component = static_cast<Vst::IComponent*> (object);
    // initialize() comes before any other use of the component. The context it receives is a
    // member of this object, so it is still alive when the destructor calls terminate().
    require (component->initialize (&hostApplication), "initialising the component");

    TUID controllerClass {};
    require (component->getControllerClassId (controllerClass), "asking for the controller's class");
    require (factory.createInstance (controllerClass, Vst::IEditController::iid, &object), "creating the controller");
    controller = static_cast<Vst::IEditController*> (object);
    require (controller->initialize (&hostApplication), "initialising the controller");

    // Both queries add a reference, held until the destructor.
    componentConnection = queryFrom<Vst::IConnectionPoint> (component);
    controllerConnection = queryFrom<Vst::IConnectionPoint> (controller);
    if (componentConnection == nullptr || controllerConnection == nullptr)
        throw std::runtime_error ("component or controller has no connection point");
    // Connected in both directions, since each side learns only of the peer it is given; the
    // destructor disconnects both likewise.
    require (componentConnection->connect (controllerConnection), "connecting the component");
    require (controllerConnection->connect (componentConnection), "connecting the controller");
    require (controller->setComponentHandler (&componentHandler), "setting the component handler");

    // The controller keeps its own copy of the values, so it starts from the component's. Writing
    // the state moves the stream's position, and without the rewind the controller would start
    // reading behind the data.
    MemoryStream initialState;
    require (component->getState (&initialState), "reading the initial state");
    initialState.rewind();
    requireTaken (controller->setComponentState (&initialState), "passing the initial state to the controller");

    processor = queryFrom<Vst::IAudioProcessor> (component);
    if (processor == nullptr)
        throw std::runtime_error ("the component is no audio processor");

    // One stereo bus each way, which process() relies on when it passes two channels per bus.
    // Arrangement, activation and setup all come before setActive (true), as VST3 asks for them on
    // an inactive component.
    Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement stereoOut = Vst::SpeakerArr::kStereo;
    require (processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1), "setting stereo buses");
    require (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), "activating the input bus");
    require (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), "activating the output bus");

    // Fixes the terms for process(): 32-bit samples and no block longer than maxBlockSize.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
    require (processor->setupProcessing (setup), "setting up processing");
    require (component->setActive (true), "activating the component");
    // The result is not required to be kResultOk: the SDK's base effect answers "not implemented"
    // here.
    processor->setProcessing (true);
}

// Undoes the setup from the end: processing stops before deactivation, and the two sides are
// disconnected before either is terminated. Each pointer from createInstance or queryFrom is
// released once, so the component sees separate releases for its component, processor and
// connection interfaces.
HostedPlugin::~HostedPlugin()
{
    if (processor != nullptr)
    {
        processor->setProcessing (false);
        component->setActive (false);
        processor->release();
    }
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    if (componentConnection != nullptr)
        componentConnection->release();
    if (controllerConnection != nullptr)
        controllerConnection->release();
    if (controller != nullptr)
    {
        // The handler is a member of this object, so the controller has to let go of it before it
        // is destroyed.
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

std::vector<ParameterDescription> HostedPlugin::parameters() const
{
    std::vector<ParameterDescription> result;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != kResultOk)
            throw std::runtime_error ("parameter " + std::to_string (i) + " has no info");
        result.push_back ({ info.id, toUtf8 (info.title), toUtf8 (info.units), info.defaultNormalizedValue, info.flags, info.stepCount });
    }
    return result;
}

// Compares the whole title, case included, and the first match wins. The list is fetched anew on
// each call, and an unknown title throws instead of yielding an id that could be mistaken for a
// real one.
Vst::ParamID HostedPlugin::parameterId (const std::string& title) const
{
    for (const auto& parameter : parameters())
        if (parameter.title == title)
            return parameter.id;
    throw std::runtime_error ("no parameter titled " + title);
}

// The normalised value, 0 to 1, as the controller holds it; process() hands its changes to the
// processor alone.
double HostedPlugin::parameterValue (Vst::ParamID id) const
{
    return controller->getParamNormalized (id);
}

void HostedPlugin::process (const float* const* input, float* const* output, int numSamples, ParameterChanges* changes)
{
    Vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = 2;
    // The SDK's bus structure has no const variant, hence the cast. Input and output may be the
    // same buffers, as the state check passes them.
    inputBus.channelBuffers32 = const_cast<float**> (input);
    Vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = const_cast<float**> (output);

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    // May be null, which means no parameter changes in this block.
    data.inputParameterChanges = changes;
    require (processor->process (data), "processing a block");
}

std::vector<std::uint8_t> HostedPlugin::saveState()
{
    MemoryStream stream;
    require (component->getState (&stream), "saving the state");
    // Returned by value, so the bytes are copied before the local stream goes away.
    return stream.data();
}

int32 HostedPlugin::restoreState (const std::vector<std::uint8_t>& state)
{
    // Discards flags left from earlier calls, so the result covers this restore alone.
    componentHandler.takeRestartFlags();
    MemoryStream stream (state);
    require (component->setState (&stream), "restoring the component's state");
    // The component has read from the stream, so it goes back to the start for the controller to
    // see the same bytes.
    stream.rewind();
    requireTaken (controller->setComponentState (&stream), "passing the state to the controller");
    return componentHandler.takeRestartFlags();
}
} // namespace vst3check
