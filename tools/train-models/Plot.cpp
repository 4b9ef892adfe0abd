/*
 * Draws a grid of panels, three to a row, each comparing a target curve with its fitted network,
 * and writes the image as a PNG. Each panel samples both functions over the same inputs, takes its
 * vertical scale from the target, and then paints back to front: grid, frame, curves, text. The
 * error and slope figures come from the fit report and are not measured again here.
 */
#include "Plot.h"

#include <tools/plot/Canvas.h>
#include "ModelWriter.h"

#include "korva/nn/ModelParser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korva::train {

namespace {

using plot::Canvas;
using plot::Colour;
using plot::formatNumber;

using plot::palette::ink;
constexpr Colour background = plot::palette::paper;
constexpr Colour gridColour = plot::palette::grid;
constexpr Colour axisColour = plot::palette::axis;
constexpr Colour targetColour{245, 150, 60};
constexpr Colour networkColour{30, 70, 160};

constexpr double plotRange = 0.3; // network input shown: where the curves bend


/** A tick spacing of 1, 2 or 5 times a power of ten giving about `count` ticks. */
double tickStep(double span, int count)
{
    // The span must be positive, as its logarithm is taken. A span of 0.37 with 5 ticks gives raw
    // 0.074 and power 0.01; 0.05 is too small, so the step becomes 0.1.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= raw) return factor * power;
    // Reached only if rounding in the logarithm or power leaves raw just above ten times power.
    return 10.0 * power;
}

std::string tickLabel(double value, double step)
{
    // Ticks are reached by repeated addition, so the one at 0 can be a tiny negative number that
    // would print as "-0.0".
    if (std::fabs(value) < 1e-12) return "0";
    // Just enough decimals for the step: 0.1 needs 1, 0.05 needs 2, and 2 needs none. The 1e-9
    // stops a logarithm that lands slightly above a whole number from adding a digit.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void drawPanel(Canvas& canvas, int left, int top, int width, int height, const DriveCurve& curve, const FitResult& fit)
{
    // The margins hold the y labels on the left, two title lines above, and the x labels and axis
    // title below.
    const int plotLeft = left + 70, plotRight = left + width - 20;
    const int plotTop = top + 62, plotBottom = top + height - 48;
    // Going through the document text makes the panel show the network as it reads back from its
    // file.
    auto model = nn::parseModel(nlohmann::json::parse(modelDocument(fit.network)), false);

    constexpr int samples = 600;
    std::vector<double> xs, target, network;
    for (int i = 0; i <= samples; ++i) {
        const double x = -plotRange + 2.0 * plotRange * i / samples;
        const float input = static_cast<float>(x);
        xs.push_back(x);
        target.push_back(curve(x));
        network.push_back(model->forward(&input));
    }
    const auto [low, high] = std::minmax_element(target.begin(), target.end());
    const double yStep = tickStep(*high - *low, 5);
    // Widens the range outwards to whole steps, so grid lines fall on round values: -0.13 to 0.24
    // with step 0.1 becomes -0.2 to 0.3. Only the target sets the range, so a network that
    // overshoots it can leave the frame.
    const double yMin = std::floor(*low / yStep) * yStep, yMax = std::ceil(*high / yStep) * yStep;
    const auto px = [&](double x) { return plotLeft + (x + plotRange) / (2.0 * plotRange) * (plotRight - plotLeft); };
    // Canvas y grows downwards, so larger values are subtracted from the bottom edge.
    const auto py = [&](double y) { return plotBottom - (y - yMin) / (yMax - yMin) * (plotBottom - plotTop); };

    // Grid, axes and tick labels.
    const double xStep = 0.1;
    // The small tolerance keeps the last line at 0.3 when the repeated additions end slightly
    // above it.
    for (double x = -plotRange; x <= plotRange + 1e-9; x += xStep) {
        canvas.line(px(x), plotTop, px(x), plotBottom, 1.0, std::fabs(x) < 1e-9 ? axisColour : gridColour);
        canvas.text(px(x), plotBottom + 20, tickLabel(x, xStep), 14, ink, Canvas::Align::Centre);
    }
    for (double y = yMin; y <= yMax + 1e-9 * yStep; y += yStep) {
        canvas.line(plotLeft, py(y), plotRight, py(y), 1.0, std::fabs(y) < 1e-9 * yStep ? axisColour : gridColour);
        canvas.text(plotLeft - 8, py(y) + 5, tickLabel(y, yStep), 14, ink, Canvas::Align::Right);
    }
    canvas.line(plotLeft, plotBottom, plotRight, plotBottom, 1.0, axisColour);
    canvas.line(plotLeft, plotTop, plotLeft, plotBottom, 1.0, axisColour);
    canvas.text(0.5 * (plotLeft + plotRight), plotBottom + 42, "network input", 14, ink, Canvas::Align::Centre);

    std::vector<double> targetLine, networkLine;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Points are stored flat, as x and y in turn.
        targetLine.insert(targetLine.end(), {px(xs[i]), py(target[i])});
        networkLine.insert(networkLine.end(), {px(xs[i]), py(network[i])});
    }
    // The wide target goes first and the thin network line on top, so both stay visible where they
    // coincide.
    canvas.polyline(targetLine, 6.0, targetColour);
    canvas.polyline(networkLine, 1.8, networkColour);

    // Titles and legend.
    canvas.text(left + 16, top + 24, "Drive " + std::to_string(curve.slot) + "  (gatesRel" + std::to_string(curve.resourceNumber)
                                         + ".json): " + curve.name, 17, ink);
    canvas.text(left + 16, top + 46,
                "fit error " + formatNumber("%.2f", fit.report.maxErrorPercentOfPeak) + " % of peak on [-1, 1];  slope "
                    + formatNumber("%.3f", fit.report.smallSignalSlope) + " (target " + formatNumber("%.3f", curve.smallSignalSlope()) + ")",
                13, ink);
    const double legendX = plotLeft + 12, legendY = plotTop + 16;
    // The legend samples repeat the widths and colours of the curves and must change with them.
    canvas.line(legendX, legendY, legendX + 28, legendY, 6.0, targetColour);
    canvas.text(legendX + 36, legendY + 5, "stage model (target)", 13, ink);
    canvas.line(legendX, legendY + 20, legendX + 28, legendY + 20, 1.8, networkColour);
    canvas.text(legendX + 36, legendY + 25, "fitted network", 13, ink);
}

} // namespace

// Curves and fits are matched by index, so there must be at least as many fits as curves.
bool plotCurves(const std::vector<DriveCurve>& curves, const std::vector<FitResult>& fits, const std::string& path)
{
    constexpr int panelWidth = 520, panelHeight = 430, titleHeight = 56;
    // The canvas has room for two rows, so six panels; a seventh would fall below its bottom edge.
    // Index 4 lands in column 1, row 1, at left 520 and top 486.
    Canvas canvas(3 * panelWidth, titleHeight + 2 * panelHeight, background);
    canvas.text(20, 36, "KORVA drive types: analogue stage curves and the fitted networks (input -0.3 to 0.3; all are flat past +-4)",
                21, ink);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const int column = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
        drawPanel(canvas, column * panelWidth, titleHeight + row * panelHeight, panelWidth, panelHeight, curves[i], fits[i]);
    }
    return canvas.writePng(path);
}

} // namespace korva::train
