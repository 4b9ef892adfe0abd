/*
 * Measures one drive type and draws the result as a two-panel picture for the guide.
 * measureDriveType gathers everything into a DriveTypeFigureData, rounding the measured values,
 * and drawDriveTypeFigure only draws from that data, so measuring must come first. The left panel
 * plots output against input for three DRIVE settings; the right one shows harmonic levels as bars
 * for three input levels. Each panel maps values to pixels with its own small lambdas inside an
 * Area.
 */
#include "GuideFigures.h"

#include <tools/train-models/Curves.h>

#include <algorithm>
#include <cmath>

namespace
{
using korva::plot::Canvas;
using korva::plot::Colour;
using korva::plot::formatNumber;
using korva::plot::palette::ink;

constexpr int width = 960, height = 600;
constexpr Colour accent { 214, 96, 40 };
constexpr Colour reference { 190, 192, 198 };
// DRIVE at MIN, default and MAX: light to strong.
constexpr std::array<Colour, 3> curveColours { Colour { 120, 160, 205 }, Colour { 30, 70, 160 }, Colour { 214, 96, 40 } };
// The three input levels: light to dark.
constexpr std::array<Colour, 3> barColours { Colour { 160, 196, 232 }, Colour { 66, 128, 196 }, Colour { 20, 52, 120 } };

// The bottom of the harmonics axis and the level at which bars vanish. The grid climbs from here
// in steps of 20 dB, so it must stay a multiple of 20 for a line to land on 0, and the caption at
// the foot of the figure repeats the number as text.
constexpr double floorDb = -120.0;

/** A tick spacing of 1, 2 or 5 times a power of ten giving about `count` ticks. */
double tickStep (double span, int count)
{
    // The raw spacing is rounded up to the next round number, so there are never many more ticks
    // than asked for. A span of 2 with count 6 gives raw 0.333 and power 0.1; 0.1 and 0.2 are too
    // small, so 0.5 is returned. The span must be above zero for the logarithm.
    const auto raw = span / count;
    const auto power = std::pow (10.0, std::floor (std::log10 (raw)));
    for (const auto factor : { 1.0, 2.0, 5.0 })
        if (factor * power >= raw)
            return factor * power;
    // Reached when raw is more than five times the power: a span of 50 with count 6 gives raw
    // 8.33, power 1 and so a step of 10.
    return 10.0 * power;
}

std::string tickLabel (double value, double step)
{
    // Adding up steps can leave a tiny remainder instead of zero, which would otherwise print as
    // "0.0" or "-0.0".
    if (std::abs (value) < 1.0e-9 * step)
        return "0";
    // Just enough decimals to tell neighbouring ticks apart: step 0.5 gives ceil (0.301) = 1, step
    // 20 gives a negative number and so 0. The small subtraction keeps a rounding error in the
    // logarithm from adding a decimal at exact powers of ten.
    const auto decimals = std::max (0, static_cast<int> (std::ceil (-std::log10 (step) - 1.0e-9)));
    return formatNumber (("%." + std::to_string (decimals) + "f").c_str(), value);
}

std::string decibels (double value)
{
    return formatNumber ("%.0f", value) + " dB";
}

// A plot's frame in canvas pixels, with y growing downwards. Tick labels and titles are drawn
// outside it, so the caller must leave room on the left, above and below.
struct Area
{
    int left, top, right, bottom;
};

void drawTransferCurves (Canvas& canvas, const Area& area, const DriveTypeFigureData& data)
{
    // Starting from -1 and 1 keeps the whole output = input line in view and the span at 2 or
    // more, even for a flat curve.
    auto low = -1.0, high = 1.0;
    for (const auto& curve : data.curves)
        for (const auto& point : curve)
        {
            low = std::min (low, point.output);
            high = std::max (high, point.output);
        }
    const auto yStep = tickStep (high - low, 6);
    // The limits move outwards to whole steps so that ticks fall on both edges. Outputs from -1 to
    // 1.3 give a step of 0.5 and an axis from -1 to 1.5.
    const auto yMin = std::floor (low / yStep) * yStep, yMax = std::ceil (high / yStep) * yStep;
    const auto px = [&] (double x) { return area.left + (x + 1.0) / 2.0 * (area.right - area.left); };
    const auto py = [&] (double y) { return area.bottom - (y - yMin) / (yMax - yMin) * (area.bottom - area.top); };

    for (auto x = -1.0; x <= 1.0 + 1.0e-9; x += 0.5)
    {
        canvas.line (px (x), area.top, px (x), area.bottom, 1.0, std::abs (x) < 1.0e-9 ? korva::plot::palette::axis : korva::plot::palette::grid);
        canvas.text (px (x), area.bottom + 22, tickLabel (x, 0.5), 15, ink, Canvas::Align::Centre);
    }
    // Steps such as 0.2 are not exact in binary, so the sum may end slightly past yMax; the
    // tolerance keeps the top line, and a similar one recognises the zero line.
    for (auto y = yMin; y <= yMax + 1.0e-9 * yStep; y += yStep)
    {
        canvas.line (area.left, py (y), area.right, py (y), 1.0, std::abs (y) < 1.0e-9 * yStep ? korva::plot::palette::axis : korva::plot::palette::grid);
        canvas.text (area.left - 8, py (y) + 5, tickLabel (y, yStep), 15, ink, Canvas::Align::Right);
    }
    canvas.text (0.5 * (area.left + area.right), area.bottom + 46, "input sample (full scale = 1)", 16, ink, Canvas::Align::Centre);
    canvas.text (area.left - 8, area.top - 12, "output sample", 16, ink, Canvas::Align::Left);

    // What the plug-in would give with no drive at all, for comparison.
    canvas.line (px (std::max (-1.0, yMin)), py (std::max (-1.0, yMin)), px (std::min (1.0, yMax)), py (std::min (1.0, yMax)), 1.2, reference);

    for (size_t c = 0; c < data.curves.size(); ++c)
    {
        std::vector<double> points;
        // The polyline takes one flat list, x and y alternating.
        for (const auto& point : data.curves[c])
            points.insert (points.end(), { px (point.input), py (point.output) });
        // Index 2 is DRIVE at MAX, drawn last and thicker so that it stands out where the curves
        // overlap.
        canvas.polyline (points, c == 2 ? 3.0 : 2.2, curveColours[c]);
    }

    // The legend, in the upper left corner where the curves stay low.
    const char* names[] = { "DRIVE at MIN", "DRIVE at its default", "DRIVE at MAX" };
    auto y = area.top + 22.0;
    for (size_t c = 0; c < data.curves.size(); ++c, y += 22.0)
    {
        canvas.line (area.left + 12, y - 5, area.left + 40, y - 5, 3.0, curveColours[c]);
        // Names, colours and pre-drive values are matched by index alone, so their order must stay
        // the same in all three.
        canvas.text (area.left + 48, y, std::string (names[c]) + " (" + decibels (data.curvePreDrivesDb[c]) + ")", 14, ink);
    }
    canvas.line (area.left + 12, y - 5, area.left + 40, y - 5, 1.2, reference);
    canvas.text (area.left + 48, y, "output = input", 14, ink);
}

void drawHarmonics (Canvas& canvas, const Area& area, const DriveTypeFigureData& data)
{
    constexpr auto groups = HarmonicResult::lastHarmonic - HarmonicResult::firstHarmonic + 1;
    // Clamping keeps every bar inside the frame: -120 dB or less lands on the bottom edge, 0 dB or
    // more on the top, and -60 dB halfway.
    const auto py = [&] (double db) { return area.bottom - (std::clamp (db, floorDb, 0.0) - floorDb) / -floorDb * (area.bottom - area.top); };
    const auto groupWidth = static_cast<double> (area.right - area.left) / groups;

    for (auto db = floorDb; db <= 1.0e-9; db += 20.0)
    {
        canvas.line (area.left, py (db), area.right, py (db), 1.0, korva::plot::palette::grid);
        canvas.text (area.left - 8, py (db) + 5, formatNumber ("%.0f", db), 15, ink, Canvas::Align::Right);
    }
    canvas.text (area.left - 8, area.top - 12, "dB below the fundamental", 16, ink, Canvas::Align::Left);

    for (int g = 0; g < groups; ++g)
    {
        const auto harmonic = HarmonicResult::firstHarmonic + g;
        const auto groupLeft = area.left + g * groupWidth;
        // Three bars of 0.24 between margins of 0.14 fill the group exactly. With a plot 364
        // pixels wide and eight groups, a group is 45.5 pixels and a bar about 11.
        const auto barWidth = groupWidth * 0.24;
        for (size_t level = 0; level < data.harmonics.size(); ++level)
        {
            const auto x0 = groupLeft + groupWidth * 0.14 + static_cast<double> (level) * barWidth;
            const auto top = py (data.harmonics[level].harmonicDb (harmonic));
            // The bar runs from its level down to the axis; the pixel taken off its right edge
            // separates it from the next one.
            canvas.fillRect (static_cast<int> (std::lround (x0)), static_cast<int> (std::lround (top)),
                             static_cast<int> (std::lround (x0 + barWidth - 1.0)), area.bottom, barColours[level]);
        }
        canvas.text (groupLeft + groupWidth * 0.5, area.bottom + 22, std::to_string (harmonic), 15, ink, Canvas::Align::Centre);
    }
    // Drawn after the bars so that they do not cover the axis.
    canvas.line (area.left, area.bottom, area.right, area.bottom, 1.0, korva::plot::palette::axis);
    canvas.text (0.5 * (area.left + area.right), area.bottom + 46, "harmonic", 16, ink, Canvas::Align::Centre);

    // The legend, in the lower right corner where the high harmonics are weakest.
    auto y = area.top + 22.0;
    const auto legendLeft = area.right - 232.0;
    // The paper-coloured box covers the grid and whatever the bars have drawn behind it, so the
    // legend has to come after them. It hangs from the top edge of the area, 82 pixels high.
    canvas.fillRect (static_cast<int> (legendLeft - 10), area.top + 4, area.right - 4, static_cast<int> (area.top + 86), korva::plot::palette::paper);
    for (size_t level = 0; level < data.harmonics.size(); ++level, y += 22.0)
    {
        canvas.fillRect (static_cast<int> (legendLeft), static_cast<int> (y - 12), static_cast<int> (legendLeft + 22), static_cast<int> (y + 2), barColours[level]);
        // The total is computed from the harmonics already rounded to 0.01 dB, so its last digit
        // is as repeatable as the bars.
        canvas.text (legendLeft + 30, y, formatNumber ("%.0f", data.inputLevelsDb[level]) + " dBFS in: all "
                                             + formatNumber ("%.1f", data.harmonics[level].totalDb()) + " dB", 14, ink);
    }
}
} // namespace

std::string driveTypeFigureName (int driveType)
{
    return "drive-type-" + std::to_string (driveType) + ".png";
}

DriveTypeFigureData measureDriveType (int driveType, const juce::File& documentsFolder)
{
    DriveTypeFigureData data;
    data.driveType = driveType;
    // Drive types count from 1 and the list from 0. The checked access throws for a number outside
    // the list, before any audio is rendered.
    data.name = korva::train::makeDriveCurves().at (static_cast<size_t> (driveType - 1)).name;
    data.compressor = compressorSettingsFor (driveType);
    data.curvePreDrivesDb = guideFigures::curvePreDrivesDb;
    // With 801 points the inputs lie 0.0025 apart, and the odd count puts point 400 exactly on
    // input 0. That is more than two points per pixel of the plot's width.
    for (size_t c = 0; c < data.curves.size(); ++c)
        data.curves[c] = transferCurve (driveType, data.curvePreDrivesDb[c], 801, documentsFolder);

    // What the figure draws is rounded well below what a pixel shows (0.01 dB is a thirtieth
    // of a pixel row, 1e-5 of a curve's output a hundredth), so that the last bits of a float,
    // which another compiler may compute differently, do not change the picture.
    const auto rounded = [] (double value, double step) { return std::round (value / step) * step; };
    // Only the outputs come from the network; the inputs are an evenly spaced ramp and stay as
    // they are.
    for (auto& curve : data.curves)
        for (auto& point : curve)
            point.output = rounded (point.output, 1.0e-5);

    data.harmonicsPreDriveDb = guideFigures::harmonicsPreDriveDb;
    data.inputLevelsDb = guideFigures::inputLevelsDb;
    for (size_t level = 0; level < data.inputLevelsDb.size(); ++level)
    {
        HarmonicSetup setup;
        setup.driveType = driveType;
        setup.preDriveDb = data.harmonicsPreDriveDb;
        setup.inputLevelDb = data.inputLevelsDb[level];
        data.harmonics[level] = measureHarmonics (setup, documentsFolder);
        for (auto& db : data.harmonics[level].harmonicsDb)
            db = rounded (db, 0.01);
        data.harmonics[level].fundamentalDbfs = rounded (data.harmonics[level].fundamentalDbfs, 0.01);
        // Each pass writes the same three values, since the setups differ only in input level;
        // they are kept for the caption.
        data.frequencyHz = setup.frequency();
        data.settleSeconds = setup.settleSeconds;
        data.periods = setup.periods;
    }
    return data;
}

Canvas drawDriveTypeFigure (const DriveTypeFigureData& data)
{
    Canvas canvas (width, height, korva::plot::palette::paper);

    canvas.text (28, 42, "Drive type " + std::to_string (data.driveType) + ": " + data.name, 28, ink);
    canvas.text (28, 76, "Compressor: ratio " + formatNumber ("%g", data.compressor.ratio) + ":1, attack "
                             + formatNumber ("%g", data.compressor.attackMs) + " ms, release "
                             + formatNumber ("%g", data.compressor.releaseMs) + " ms", 20, accent);

    // Both plots are 364 by 320 pixels. The space to the left of each holds the tick labels, and
    // its heading starts 56 pixels outside the frame.
    const Area curveArea { 76, 150, 440, 470 };
    const Area barArea { 572, 150, 936, 470 };
    canvas.text (curveArea.left - 56, 118, "What the drive does to each sample", 18, ink);
    canvas.text (barArea.left - 56, 118, "Harmonics it adds to a sine, DRIVE at " + decibels (data.harmonicsPreDriveDb), 18, ink);
    drawTransferCurves (canvas, curveArea, data);
    drawHarmonics (canvas, barArea, data);

    // Mix and post gain are fixed text here, matching what measureHarmonics sets, so the two must
    // change together.
    canvas.text (28, height - 44, "Measured through the plug-in's processor by korva-guide-figures: mix 100 %, post gain 0 dB. Left: the network's curve with",
                 13, korva::plot::palette::ink);
    // Printed without decimals, the default 999.76 Hz reads as 1000 Hz.
    canvas.text (28, height - 26, "the DRIVE gain before it and the output gain after it (the compressor and the 20 Hz high-pass left out). Right: a "
                                      + formatNumber ("%.0f", data.frequencyHz) + " Hz sine",
                 13, korva::plot::palette::ink);
    canvas.text (28, height - 8, "after " + formatNumber ("%g", data.settleSeconds) + " s of settling, Hann-windowed FFT over "
                                      + std::to_string (data.periods) + " whole periods; bars below -120 dB are not drawn.", 13,
                 korva::plot::palette::ink);
    return canvas;
}
