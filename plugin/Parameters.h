#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's parameter IDs and the layout the host sees, in host index order. */
namespace ParameterIds
{
inline constexpr const char* preDrive = "predrive";
inline constexpr const char* postGain = "postgain";
inline constexpr const char* mix = "mix";
inline constexpr const char* driveType = "drivetype";
inline constexpr const char* power = "poweR power";
} // namespace ParameterIds

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Sets a parameter to a value in its own range (dB, percent, position), as a host or the
    editor would, notifying the host. For tools that drive a processor from settings. */
void setPlainParameterValue (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue);
