#pragma once

#include "DriveTypeMeasurement.h"

#include <tools/plot/Canvas.h>

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>
#include <vector>

/** What one drive type's figure in docs/guide shows, measured through the processor. */
struct DriveTypeFigureData
{
    int driveType = 1;
    std::string name;                                   // the stage the network imitates
    CompressorSettings compressor {};
    std::array<float, 3> curvePreDrivesDb {};           // a transfer curve for each
    std::array<std::vector<TransferPoint>, 3> curves;
    float harmonicsPreDriveDb = 0.0f;
    std::array<double, 3> inputLevelsDb {};
    std::array<HarmonicResult, 3> harmonics;
    double frequencyHz = 0.0;
    double settleSeconds = 0.0;
    int periods = 0;
};

/** The settings the guide's figures are measured at. */
namespace guideFigures
{
inline constexpr std::array<float, 3> curvePreDrivesDb { -48.0f, -36.0f, -15.0f }; // DRIVE at MIN, default, MAX
inline constexpr float harmonicsPreDriveDb = -24.0f;
inline constexpr std::array<double, 3> inputLevelsDb { -24.0, -12.0, -6.0 };
} // namespace guideFigures

/** Measures a drive type for its figure; the processors keep their presets under `documentsFolder`. */
DriveTypeFigureData measureDriveType (int driveType, const juce::File& documentsFolder);

/** Draws a drive type's figure: its transfer curves, the harmonics it adds and its compressor. */
korva::plot::Canvas drawDriveTypeFigure (const DriveTypeFigureData& data);

/** The real editor with every control named by a callout. Needs a message manager. */
juce::Image drawEditorControlsFigure();

/** The file names of the figures under docs/guide/. */
std::string driveTypeFigureName (int driveType);
inline constexpr const char* editorControlsFigureName = "editor-controls.png";
