#pragma once

#include "HostObjects.h"
#include "PluginModule.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vst3check
{
struct ParameterDescription
{
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string units;
    double defaultValue = 0.0;
    Steinberg::int32 flags = 0;
    Steinberg::int32 stepCount = 0; // 0: continuous
};

/** One instance of the module's audio effect, set up as a host does: component and
    controller initialised and connected, a stereo bus pair, processing switched on.
    Throws std::runtime_error when the plug-in refuses a step. */
class HostedPlugin
{
public:
    HostedPlugin (PluginModule& module, double sampleRate, int maxBlockSize);
    ~HostedPlugin();

    HostedPlugin (const HostedPlugin&) = delete;
    HostedPlugin& operator= (const HostedPlugin&) = delete;

    /** The effect's name as its factory lists it. */
    const std::string& name() const { return className; }

    std::vector<ParameterDescription> parameters() const;
    Steinberg::Vst::ParamID parameterId (const std::string& title) const;
    double parameterValue (Steinberg::Vst::ParamID id) const;

    /** Runs one stereo block; the changes (if any) arrive with it, as from automation. */
    void process (const float* const* input, float* const* output, int numSamples, ParameterChanges* changes);

    /** The component's state, as a host keeps it in its project. */
    std::vector<std::uint8_t> saveState();
    /** Restores a state into the component and tells the controller, as a host does.
        Returns the restart flags the controller asked the host for meanwhile. */
    Steinberg::int32 restoreState (const std::vector<std::uint8_t>& state);

    Steinberg::Vst::IEditController& editController() { return *controller; }

private:
    HostApplication hostApplication;
    ComponentHandler componentHandler;
    std::string className;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
};

std::string toUtf8 (const Steinberg::Vst::TChar* text);
} // namespace vst3check
