/*
 * Draws two measurements as stacked panels on one canvas and writes the picture to a file. Both
 * panels go through the same drawing routine with the same setup, so their axes match and the
 * curves can be compared directly. Within a panel the grid comes first, then the alias level line,
 * the spectrum, the labels and the mark, because later strokes cover earlier ones.
 */
#include "AliasingPlot.h"

#include <tools/plot/Canvas.h>

#include <cstdio>

namespace
{
using korva::plot::Canvas;
using korva::plot::Colour;
using korva::plot::formatNumber;

constexpr Colour background = korva::plot::palette::paper;
using korva::plot::palette::ink;
constexpr Colour gridColour = korva::plot::palette::grid;
constexpr Colour axisColour = korva::plot::palette::axis;
constexpr Colour baseColour { 214, 96, 40 };
constexpr Colour oversampledColour { 30, 70, 160 };

// The range of the level axis. Levels outside it are clamped to the edge of the plot and not drawn
// beyond it.
constexpr double floorDb = -180.0, ceilingDb = 0.0;


// Blends a colour towards white: amount 0 leaves it unchanged and 1 gives white. A channel of 30
// at 0.55 becomes 30 + 225 * 0.55 = 153.75, cut to 153.
Colour tint (Colour colour, double amount)
{
    const auto mix = [amount] (std::uint8_t channel) { return static_cast<std::uint8_t> (channel + (255 - channel) * amount); };
    return { mix (colour.r), mix (colour.g), mix (colour.b) };
}

void drawPanel (Canvas& canvas, int top, int height, const AliasingSetup& setup, const AliasingResult& result, Colour colour)
{
    const auto nyquist = setup.sampleRate / 2.0;
    const int plotLeft = 90, plotRight = canvas.width() - 40;
    // The space above the plot holds the panel's title, its caption line and the axis unit; the
    // space below holds the frequency labels. A 440 pixel panel at top 64 plots from y 148 to 452.
    const int plotTop = top + 84, plotBottom = top + height - 52;
    // Linear in frequency: on the 1400 pixel canvas the plot is 1270 wide, so 5 kHz at a Nyquist
    // of 24 kHz lands at 90 + 264.6 = 354.6.
    const auto px = [&] (double hz) { return plotLeft + hz / nyquist * (plotRight - plotLeft); };
    // Pixel rows grow downwards, so the height is subtracted from the bottom edge: -90 dB is
    // halfway up, at 452 - 152 = 300 in the upper panel.
    const auto py = [&] (double db) { return plotBottom - (std::clamp (db, floorDb, ceilingDb) - floorDb) / (ceilingDb - floorDb) * (plotBottom - plotTop); };

    // The extra 1 Hz lets the line at Nyquist itself be drawn when it is a multiple of 2 kHz, as
    // 24 kHz is.
    for (double hz = 0.0; hz <= nyquist + 1.0; hz += 2000.0)
    {
        canvas.line (px (hz), plotTop, px (hz), plotBottom, 1.0, gridColour);
        canvas.text (px (hz), plotBottom + 20, formatNumber ("%.0f", hz / 1000.0), 14, ink, Canvas::Align::Centre);
    }
    // The tiny margin keeps the 0 dB line should rounding push the last step just above the
    // ceiling.
    for (double db = floorDb; db <= ceilingDb + 1.0e-9; db += 20.0)
    {
        canvas.line (plotLeft, py (db), plotRight, py (db), 1.0, gridColour);
        canvas.text (plotLeft - 8, py (db) + 5, formatNumber ("%.0f", db), 14, ink, Canvas::Align::Right);
    }
    canvas.line (plotLeft, plotBottom, plotRight, plotBottom, 1.0, axisColour);
    canvas.line (plotLeft, plotTop, plotLeft, plotBottom, 1.0, axisColour);
    canvas.text (0.5 * (plotLeft + plotRight), plotBottom + 42, "frequency (kHz)", 14, ink, Canvas::Align::Centre);
    canvas.text (plotLeft - 8, plotTop - 12, "dBFS", 14, ink, Canvas::Align::Right);

    // The largest aliased component's level across the panel, under the spectrum.
    const auto aliasLevel = result.fundamentalDb + result.largestAliasDb;
    // The measured alias is relative to the fundamental, so the two were added to get back to the
    // dBFS axis. The tint keeps this line apart from the spectrum drawn over it in the full
    // colour.
    canvas.line (plotLeft, py (aliasLevel), plotRight, py (aliasLevel), 1.5, tint (colour, 0.55));

    // Each pixel column shows the loudest bin it covers, so no peak is lost.
    const auto& bins = result.spectrum.amplitudeDb;
    std::vector<double> points;
    // Runs on across the columns and is never reset, so a bin is read once and belongs to one
    // column. With 32769 bins over 1270 columns, each column covers about 26 of them.
    size_t bin = 0;
    for (int x = plotLeft; x < plotRight && bin < bins.size(); ++x)
    {
        // Starts under the floor, so a column without a bin is clamped to the bottom edge of the
        // plot.
        auto loudest = floorDb - 10.0;
        for (; bin < bins.size() && px (static_cast<double> (bin) * result.spectrum.binWidthHz) < x + 1; ++bin)
            loudest = std::max (loudest, bins[bin]);
        points.insert (points.end(), { static_cast<double> (x), py (loudest) });
    }
    canvas.polyline (points, 1.4, colour);

    // Harmonics are the stage's own sound; every other peak is aliasing.
    for (int harmonic = 1; harmonic * setup.frequency < nyquist; ++harmonic)
    {
        const auto harmonicBin = static_cast<size_t> (std::lround (harmonic * setup.frequency / result.spectrum.binWidthHz));
        // Harmonics at or below -160 dBFS get no label, which keeps text off the bottom of the
        // plot.
        if (harmonicBin < bins.size() && bins[harmonicBin] > floorDb + 20.0)
            canvas.text (px (harmonic * setup.frequency), py (bins[harmonicBin]) - 8,
                         harmonic == 1 ? std::string ("fundamental") : "harmonic " + std::to_string (harmonic), 13, ink, Canvas::Align::Centre);
    }

    // The cross sits where the alias frequency meets the level line, so it touches the peak that
    // was measured.
    const auto markX = px (result.largestAliasHz), markY = py (aliasLevel);
    canvas.line (markX - 7, markY - 7, markX + 7, markY + 7, 2.0, ink);
    canvas.line (markX - 7, markY + 7, markX + 7, markY - 7, 2.0, ink);
    // A short label, on whichever side of the mark has room, keeps clear of the peaks.
    const auto labelLeft = markX - plotLeft > 130.0;
    canvas.text (markX + (labelLeft ? -12 : 12), markY - 10, "largest alias", 13, ink,
                 labelLeft ? Canvas::Align::Right : Canvas::Align::Left);

    // The rate shown is the file's rate times the factor: 48 kHz at 4 gives 192 kHz.
    const auto title = result.oversampling == 1 ? std::string ("--oversample 1: the plug-in at the file's rate")
                                                : "--oversample " + std::to_string (result.oversampling) + ": the plug-in at "
                                                      + formatNumber ("%.0f", setup.sampleRate * result.oversampling / 1000.0) + " kHz, resampled in and out";
    canvas.text (plotLeft, top + 26, title, 18, colour);
    canvas.text (plotLeft, top + 48,
                 "fundamental " + formatNumber ("%.2f", result.fundamentalDb) + " dBFS;  largest aliased component "
                     + formatNumber ("%.1f", result.largestAliasDb) + " dB relative to it, at "
                     + formatNumber ("%.2f", result.largestAliasHz / 1000.0) + " kHz (marked; the light line shows its level)",
                 14, ink);
}
} // namespace

bool plotAliasing (const AliasingSetup& setup, const AliasingResult& top, const AliasingResult& bottom, const std::string& path)
{
    // The canvas height follows from these: 64 + 2 * 440 = 944, with the second panel starting at
    // 504, right where the first ends.
    constexpr int width = 1400, titleHeight = 64, panelHeight = 440;
    Canvas canvas (width, titleHeight + 2 * panelHeight, background);
    canvas.text (24, 40,
                 "KORVA aliasing: a " + formatNumber ("%.0f", setup.frequency / 1000.0) + " kHz sine at " + formatNumber ("%.0f", setup.levelDb)
                     + " dBFS, " + formatNumber ("%.0f", setup.sampleRate / 1000.0) + " kHz, drive type " + std::to_string (setup.driveType)
                     + ", pre-drive " + formatNumber ("%.0f", setup.preDriveDb) + " dB (spectrum of the output, 7-term Blackman-Harris window)",
                 20, ink);
    drawPanel (canvas, titleHeight, panelHeight, setup, top, baseColour);
    drawPanel (canvas, titleHeight + panelHeight, panelHeight, setup, bottom, oversampledColour);
    return canvas.writePng (path);
}
