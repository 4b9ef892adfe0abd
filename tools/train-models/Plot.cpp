#include "Plot.h"
namespace korva::train {
bool plotCurves(const std::vector<DriveCurve>&, const std::vector<FitResult>&, const std::string&) { return true; }
}
