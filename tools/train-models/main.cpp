// korva-train-models: fits the six drive-type networks to their analogue
// stage curves and writes the model resources and a plot of the fits.
//
//   korva-train-models [MODELS_DIR [PLOT.png]]
//
// Deterministic: the fit uses no random numbers, and each curve is fitted on
// its own with no shared state, so two runs write identical files.
#include "Curves.h"
#include "Fitting.h"
#include "ModelWriter.h"
#include "Plot.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifndef KORVA_DEFAULT_MODELS_DIR
#define KORVA_DEFAULT_MODELS_DIR "resources/models"
#endif
#ifndef KORVA_DEFAULT_PLOT_PATH
#define KORVA_DEFAULT_PLOT_PATH "docs/drive-curves.png"
#endif

namespace {

bool writeResource(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.put('\0'); // resources are read as NUL-terminated text
    return static_cast<bool>(file.flush());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string modelsDir = argc > 1 ? argv[1] : KORVA_DEFAULT_MODELS_DIR;
    const std::string plotPath = argc > 2 ? argv[2] : KORVA_DEFAULT_PLOT_PATH;

    const auto curves = korva::train::makeDriveCurves();
    std::vector<korva::train::FitResult> results(curves.size());
    const auto work = [&](std::size_t first) {
        for (std::size_t i = first; i < curves.size(); i += 2)
            results[i] = korva::train::fitCurve(curves[i]);
    };
    std::thread helper(work, 1);
    work(0);
    helper.join();

    bool ok = true;
    double totalSeconds = 0.0;
    std::printf("slot file           curve                     fit err   slope  target  err dB  f(0)       pieces down  outer slopes         time\n");
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const auto& curve = curves[i];
        const auto& report = results[i].report;
        const std::string file = "gatesRel" + std::to_string(curve.resourceNumber) + ".json";
        std::printf("%-4d %-14s %-24s %6.3f%%  %6.3f  %6.3f  %+6.3f  %+.2e  %6zu %4zu  %.1e %.1e  %5.1fs\n", curve.slot,
                    file.c_str(), curve.name.c_str(), report.maxErrorPercentOfPeak, report.smallSignalSlope,
                    curve.smallSignalSlope(), report.slopeErrorDb, report.valueAtZero, report.pieces,
                    report.decreasingPieces, report.outerSlopeLeft, report.outerSlopeRight, report.seconds);
        totalSeconds += report.seconds;
        if (!writeResource(modelsDir + "/" + file, korva::train::modelDocument(results[i].network))) {
            std::cerr << "korva-train-models: cannot write " << modelsDir << "/" << file << "\n";
            ok = false;
        }
        if (report.maxErrorPercentOfPeak >= 1.0 || report.decreasingPieces > 0 || std::abs(report.valueAtZero) >= 1e-3)
            std::cerr << "korva-train-models: slot " << curve.slot << " misses its targets\n", ok = false;
    }
    std::printf("fitting time, summed over the curves: %.1f s\n", totalSeconds);

    if (!korva::train::plotCurves(curves, results, plotPath)) {
        std::cerr << "korva-train-models: cannot write " << plotPath << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
