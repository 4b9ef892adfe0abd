#pragma once

#include "korva/nn/Model.h"
#include "korva/nn/PiecewiseLinear.h"

#include <cstddef>
#include <memory>
#include <string>

namespace korva::nn {

/** The compiled lookup form of a piecewise-linear network, with what the evaluator reports
    about it. Immutable once built. */
struct CompiledPiecewiseLinear {
    PiecewiseLinearTable table;
    /** The root mean square of the slopes just below and just above 0. */
    double gainAtZero = 0.0;
};

/** A small signal swinging around 0 meets the slope below 0 for half its time and the
    slope above for the other half; this is the gain its level sees (the two slopes' root
    mean square), so a kink at 0 counts both sides. */
double rmsOfSlopes(double below, double above);

/** The compiled form of `model`, built once per process for each distinct network (the
    same layers with the same weights, to the bit) and shared by every evaluator of it:
    instances of the plug-in, and both channels of one, hold one table between them. The
    cache keeps no table alive by itself: the last holder frees it. Safe to call from any
    thread; never call it on the audio thread (it may compile and allocate). Returns null,
    with the reason in `whyNot`, for a network that has no piecewise-linear form. */
std::shared_ptr<const CompiledPiecewiseLinear> sharedPiecewiseLinear(const Model& model, std::string* whyNot = nullptr);

/** Distinct compiled forms alive in the process now (for tests and benchmarks). */
std::size_t livePiecewiseLinearForms();

} // namespace korva::nn
