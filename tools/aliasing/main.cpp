// korva-aliasing: measures what the drive stage folds back below Nyquist at each
// --oversample factor of korva-render, and plots the spectra of 1x against 4x.
#include "AliasingMeasurement.h"
#include "AliasingPlot.h"

#include <plugin/EditorSettings.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

namespace
{
void printRow (const char* label, const AliasingResult& result, const AliasingResult& reference, double seconds)
{
    std::printf ("%-28s %-20.3f %-12.3f %-34.1f %-10.0f %.0f\n", label, result.fundamentalDb,
                 result.fundamentalDb - reference.fundamentalDb, result.largestAliasDb, result.largestAliasHz,
                 seconds / result.renderSeconds);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::string plotPath = KORVA_DEFAULT_ALIASING_PLOT;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--plot" && i + 1 < argc)
            plotPath = argv[++i];
        else
        {
            std::cerr << "usage: korva-aliasing [--plot OUT.png]  (default " << KORVA_DEFAULT_ALIASING_PLOT << ")\n";
            return argument == "--help" ? 0 : 2;
        }
    }

    // The processor writes its preset folder; keep it away from the user's.
    const EditorSettings::ScopedSandbox sandbox ("korva-aliasing");
    const auto documents = sandbox.documents();

    const AliasingSetup setup;
    std::vector<AliasingResult> results;
    for (const auto factor : { 1, 2, 4, 8 })
        results.push_back (measureAliasing (setup, factor, documents));

    // The same runs with the plug-in switched off leave the resampler's own round trip.
    auto bypassed = setup;
    bypassed.power = false;
    const auto resamplerOnly1x = measureAliasing (bypassed, 1, documents);
    const auto resamplerOnly4x = measureAliasing (bypassed, 4, documents);

    std::printf ("%.0f Hz sine at %.0f dBFS, %.0f Hz, drive type %d, pre-drive %.0f dB, %.1f s rendered (the last %d samples analysed)\n",
                 setup.frequency, setup.levelDb, setup.sampleRate, setup.driveType, setup.preDriveDb, setup.seconds, setup.analysisLength);
    std::printf ("%-28s %-20s %-12s %-34s %-10s %s\n", "--oversample", "fundamental (dBFS)", "vs 1x (dB)",
                 "largest alias (dB re fundamental)", "at (Hz)", "render speed (x real time)");
    for (const auto& result : results)
        printRow (std::to_string (result.oversampling).c_str(), result, results.front(), setup.seconds);
    printRow ("4, power off (resampler)", resamplerOnly4x, resamplerOnly1x, setup.seconds);

    if (! plotAliasing (setup, results[0], results[2], plotPath))
    {
        std::cerr << "korva-aliasing: cannot write " << plotPath << "\n";
        return 1;
    }

    std::printf ("wrote %s\n", plotPath.c_str());
    return 0;
}
