#pragma once

#include "korva/nn/Model.h"

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korva::nn {

/** A continuous piecewise-linear function of one variable: piece k covers
    [breakpoints[k-1], breakpoints[k]] (unbounded at both ends) and there
    equals offsets[k] + slopes[k] * x. */
struct PiecewiseLinearFunction {
    std::vector<double> breakpoints;
    std::vector<double> offsets;
    std::vector<double> slopes;

    std::size_t pieceCount() const noexcept { return slopes.size(); }
    std::size_t pieceIndex(double x) const noexcept;
    double evaluate(double x) const noexcept;
};

/** The same for every output of a network: piece k of output j is
    offsets[k][j] + slopes[k][j] * x. Pieces are not merged. */
struct PiecewiseLinearMap {
    std::vector<double> breakpoints;
    std::vector<Eigen::VectorXd> offsets;
    std::vector<Eigen::VectorXd> slopes;
};

/** A network of one input made only of affine layers (dense and single-tap
    conv1d) and relu activations is exactly piecewise linear in its input.
    This finds its breakpoints and per-piece slopes and offsets in double
    precision. Returns nullopt, with the reason in `whyNot`, for any other
    network or when the pieces would exceed maxPieces. */
std::optional<PiecewiseLinearFunction> compilePiecewiseLinear(const Model& model, std::string* whyNot = nullptr,
                                                              std::size_t maxPieces = 1u << 16);
std::optional<PiecewiseLinearMap> compilePiecewiseLinearMap(const Model& model, std::string* whyNot = nullptr,
                                                            std::size_t maxPieces = 1u << 16);

/** Single-precision lookup form of a PiecewiseLinearFunction for the audio
    thread: a uniform grid over the breakpoint range points at the first
    candidate piece, from which a short forward scan finds the right one. */
class PiecewiseLinearTable {
public:
    explicit PiecewiseLinearTable(const PiecewiseLinearFunction& function);

    float operator()(float x) const noexcept
    {
        float position = (x - gridLow) * cellsPerUnit;
        // Written so that NaN lands on cell 0 and never indexes out of range.
        if (!(position >= 0.0f)) position = 0.0f;
        if (position > lastCell) position = lastCell;
        std::uint32_t piece = cellStart[static_cast<std::size_t>(position)];
        // The last piece's upper end is +inf and "x > upper" is false for NaN,
        // so the scan always stops inside the table.
        while (x > pieces[piece].upper) ++piece;
        return pieces[piece].offset + pieces[piece].slope * x;
    }

    void process(const float* input, float* output, int count) const noexcept
    {
        for (int i = 0; i < count; ++i) output[i] = (*this)(input[i]);
    }

    std::size_t pieceCount() const noexcept { return pieces.size(); }

private:
    struct Piece {
        float upper;
        float slope;
        float offset;
    };
    std::vector<Piece> pieces;
    std::vector<std::uint32_t> cellStart;
    float gridLow = 0.0f;
    float cellsPerUnit = 0.0f;
    float lastCell = 0.0f;
};

} // namespace korva::nn
