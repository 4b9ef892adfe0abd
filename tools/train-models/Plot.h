#pragma once

#include "Curves.h"
#include "Fitting.h"

#include <string>
#include <vector>

namespace korva::train {

/** Draws each target curve with its fitted network on its own panel and
    writes a PNG. Returns false when the file cannot be written. */
bool plotCurves(const std::vector<DriveCurve>& curves, const std::vector<FitResult>& fits, const std::string& path);

} // namespace korva::train
