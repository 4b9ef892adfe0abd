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
