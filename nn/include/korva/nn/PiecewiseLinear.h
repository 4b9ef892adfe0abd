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
    thread. A uniform grid over the breakpoint range is made fine enough that
    each cell holds at most one breakpoint, and each cell stores the line
    below and above it: a sample costs one cell load, one comparison and one
    multiply-add, without data-dependent branches. Cells that still hold
    several breakpoints (only for breakpoints closer than 1/65536 of the
    range) fall back to a short scan of the pieces. */
class PiecewiseLinearTable {
public:
    explicit PiecewiseLinearTable(const PiecewiseLinearFunction& function);

    float operator()(float x) const noexcept
    {
        float position = (x - gridLow) * cellsPerUnit;
        // Written so that NaN lands on cell 0 and never indexes out of range.
        if (!(position >= 0.0f)) position = 0.0f;
        if (position > lastCell) position = lastCell;
        // position is in [0, lastCell] here: a signed conversion is exact and needs no
        // constant or branch, which an unsigned one of 64 bits does.
        const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(position));
        const Cell& cell = cells[index];
        if (cell.firstPiece & crowdedFlag) return scan(x, index);
        // Indexing rather than branching: which side of the breakpoint a
        // sample falls on is unpredictable for audio.
        const auto& line = cell.lines[x > cell.breakpoint ? 1 : 0];
        return line.offset + line.slope * x;
    }

    void process(const float* input, float* output, int count) const noexcept
    {
        for (int i = 0; i < count; ++i) output[i] = (*this)(input[i]);
    }

    std::size_t pieceCount() const noexcept { return pieces.size(); }
    std::size_t cellCount() const noexcept { return cells.size(); }

private:
    struct Piece {
        float upper; // +inf for the last piece
        float slope;
        float offset;
    };
    struct Cell {
        float breakpoint; // +inf when the cell holds none
        struct Line {
            float slope, offset;
        } lines[2]; // below and above the breakpoint
        std::uint32_t firstPiece; // with crowdedFlag set when the cell holds several breakpoints
    };
    static constexpr std::uint32_t crowdedFlag = 0x80000000u;

    float scan(float x, std::size_t cellIndex) const noexcept
    {
        std::uint32_t piece = cells[cellIndex].firstPiece & ~crowdedFlag;
        // "x > upper" is false for NaN and for the last piece's +inf.
        while (x > pieces[piece].upper) ++piece;
        return pieces[piece].offset + pieces[piece].slope * x;
    }

    std::vector<Piece> pieces;
    std::vector<Cell> cells;
    float gridLow = 0.0f;
    float cellsPerUnit = 0.0f;
    float lastCell = 0.0f;
};

} // namespace korva::nn
