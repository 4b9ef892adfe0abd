#pragma once

// What the plug-in may do on a host's audio thread in run(), for the tests that watch it.

#include "LilvHost.h"

/** What the plug-in may do in run() on a host's audio thread, all of it in JUCE's code:
    its LV2 client, run for a host's events, takes the processor's callback lock
    (uncontended here); a control port's new value reaches the parameter's listeners,
    whose lists JUCE guards with locks. */
inline const RealtimeRules& runRules()
{
    static const RealtimeRules rules {
        { "/KORVA.lv2/" },
        { { "LV2 client: the processor's callback lock", "pthread_mutex_lock", { "juce::lv2_client::LV2PluginInstance::run(" } },
          { "a control port's change notifies the parameter's listeners", "pthread_mutex_lock",
            { "juce::AudioProcessorParameter::sendValueChangedMessageToListeners", "ControlPortSync::takeHostValues(" } },
          { "a control port's change notifies the parameter's listeners", "pthread_mutex_lock",
            { "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged",
              "juce::AudioProcessorParameter::sendValueChangedMessageToListeners", "ControlPortSync::takeHostValues(" } } }
    };
    return rules;
}
