#pragma once

#include "Curves.h"
#include "Network.h"

#include <cstddef>

namespace korva::train {

/** How well a shipped network meets its curve, measured on the network as
    read back from its model document. */
struct FitReport {
    double peak = 0;                  // max |curve| over [-4, 4]
    double maxErrorPercentOfPeak = 0; // over [-1, 1]
    double smallSignalSlope = 0;      // fundamental gain for a 0.002 sine
    double slopeErrorDb = 0;          // against DriveCurve::smallSignalSlope()
    double valueAtZero = 0;
    std::size_t pieces = 0;
    std::size_t decreasingPieces = 0; // pieces within [-4, 4] with negative slope
    double outerSlopeLeft = 0, outerSlopeRight = 0;
    double seconds = 0;
};

struct FitResult {
    Network network; // in network-input units, ready to write
    FitReport report;
};

/** Builds and fits the network for one curve (deterministic). */
FitResult fitCurve(const DriveCurve& curve);

/** Measures a finished network against its curve. */
FitReport measureFit(const DriveCurve& curve, const Network& network);

} // namespace korva::train
