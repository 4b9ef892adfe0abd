/*
 * Compares two folders of raw float renderings, one file per render case, and turns the result
 * into an exit code. Each pair must be complete before its samples are looked at. It must then be
 * finite and audible, and stay within the tolerance at its worst sample.
 */
#include "CheckReport.h"
#include "Commands.h"
#include "RenderCases.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

namespace vst3check
{
namespace
{
// A file that cannot be opened gives an empty vector, which the caller's size check reports. Bytes
// beyond the last whole float are dropped: 10 bytes give 2 samples.
std::vector<float> readSamples (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (samples.size() * sizeof (float)),
               reinterpret_cast<char*> (samples.data()));
    return samples;
}

// Keeps tiny differences readable: 0.00000012345 becomes 1.23e-07, where std::to_string would
// print 0.000000.
std::string scientific (double value)
{
    std::ostringstream text;
    text << std::scientific << std::setprecision (2) << value;
    return text.str();
}
} // namespace

int compareRenders (const std::string& folder, const std::string& referenceFolder, double tolerance)
{
    CheckReport report;
    double largest = 0.0;
    for (const auto& renderCase : renderCases())
    {
        const auto samples = readSamples (folder + "/" + renderCase.name + ".f32");
        const auto reference = readSamples (referenceFolder + "/" + renderCase.name + ".f32");
        // Two channels of renderLength samples each, one after the other.
        const auto expectedSize = 2 * static_cast<std::size_t> (renderLength);
        if (! report.expect (samples.size() == expectedSize && reference.size() == expectedSize,
                             renderCase.name + " has both renderings in full",
                             std::to_string (samples.size()) + " and " + std::to_string (reference.size()) + " samples"))
            continue;

        double difference = 0.0;
        double energy = 0.0;
        bool finite = true;
        for (std::size_t i = 0; i < expectedSize; ++i)
        {
            // Needed beside the maximum below: std::max keeps its first argument when the second
            // is NaN, so a NaN sample would leave the difference unchanged.
            finite = finite && std::isfinite (samples[i]) && std::isfinite (reference[i]);
            difference = std::max (difference, static_cast<double> (std::abs (samples[i] - reference[i])));
            // The level is measured on the reference alone; the rendering is tied to it by the
            // difference.
            energy += static_cast<double> (reference[i]) * reference[i];
        }
        const double rms = std::sqrt (energy / static_cast<double> (expectedSize));
        largest = std::max (largest, difference);
        // A silent pair would match trivially: the plug-in must have produced sound.
        report.expect (finite && rms > 1.0e-3, renderCase.name + " is sound", "RMS " + scientific (rms));
        report.expect (difference <= tolerance, renderCase.name + " matches the reference",
                       "largest difference " + scientific (difference));
    }
    std::cout << "largest difference over all cases: " << scientific (largest) << std::endl;
    return report.exitCode();
}
} // namespace vst3check
