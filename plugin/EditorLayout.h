#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's geometry at its reference size; every control is laid out here and the
    whole editor is scaled by one transform. */
namespace EditorLayout
{
inline constexpr int referenceWidth = 2043;
inline constexpr int referenceHeight = 800;
inline constexpr double defaultScale = 0.5;

inline const juce::Rectangle<int> driveKnob { 320, 239, 330, 287 };
inline const juce::Rectangle<int> driveTypeKnob { 1483, 259, 274, 278 };
inline const juce::Rectangle<int> postGainKnob { 1432, 649, 90, 87 };
inline const juce::Rectangle<int> mixKnob { 1633, 649, 90, 87 };
inline const juce::Rectangle<int> meter { 790, 228, 539, 261 };
inline const juce::Rectangle<int> presetSelector { 775, 31, 400, 80 };
inline const juce::Rectangle<int> saveButton { 1417, 36, 60, 120 };
inline const juce::Rectangle<int> deleteButton { 1488, 36, 60, 120 };
inline const juce::Rectangle<int> previousButton { 1261, 38, 60, 120 };
inline const juce::Rectangle<int> nextButton { 1308, 38, 60, 120 };
} // namespace EditorLayout
