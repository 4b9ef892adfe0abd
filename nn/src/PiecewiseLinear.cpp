/*
 * Turns a one-input network of affine layers and ReLUs into an explicit list of straight lines
 * over the input axis, then into a grid for finding the right line. Compilation follows the whole
 * real line through the layers as a list of adjoining segments: affine layers rewrite each
 * segment's lines, and ReLUs split segments where a unit crosses zero. The map keeps every output,
 * the function only the first with equal neighbours merged, and the table stores that function as
 * floats. Any other kind of layer ends compilation with a reason.
 */
#include "korva/nn/PiecewiseLinear.h"

#include "korva/nn/Activation.h"
#include "korva/nn/Conv1DLayer.h"
#include "korva/nn/DenseLayer.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva::nn {

// An x equal to a breakpoint belongs to the piece on its left: with breakpoints -1 and 2, x = 2
// gives piece 1 and x = 3 gives piece 2. The breakpoints must be sorted, and there is one piece
// more than there are breakpoints.
std::size_t PiecewiseLinearFunction::pieceIndex(double x) const noexcept
{
    return static_cast<std::size_t>(std::lower_bound(breakpoints.begin(), breakpoints.end(), x) - breakpoints.begin());
}

double PiecewiseLinearFunction::evaluate(double x) const noexcept
{
    const std::size_t piece = pieceIndex(x);
    return offsets[piece] + slopes[piece] * x;
}

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

/** On [low, high] every unit of the current layer equals offset + slope * x. */
struct Segment {
    double low;
    double high;
    Eigen::VectorXd offset;
    Eigen::VectorXd slope;
};

// Returns a finite point strictly inside the interval, even if one or both ends are infinite. The
// step of 1 + |end| grows with the end, so it is not lost to rounding for large values: (-inf, -5)
// gives -11.
double interiorPoint(double low, double high)
{
    if (std::isinf(low) && std::isinf(high)) return 0.0;
    if (std::isinf(low)) return high - 1.0 - std::fabs(high);
    if (std::isinf(high)) return low + 1.0 + std::fabs(low);
    return 0.5 * (low + high);
}

// Substituting offset + slope * x into w * v + b gives (w * offset + b) + (w * slope) * x, so the
// bias enters the offset alone. Interval ends do not move.
void applyAffine(std::vector<Segment>& segments, const Eigen::MatrixXf& weights, const Eigen::VectorXf& bias)
{
    const Eigen::MatrixXd w = weights.cast<double>();
    const Eigen::VectorXd b = bias.cast<double>();
    for (auto& segment : segments) {
        segment.offset = w * segment.offset + b;
        segment.slope = w * segment.slope;
    }
}

/** Splits every segment where a unit changes sign, then zeroes the units
    that are negative on each resulting segment. */
std::vector<Segment> applyRelu(const std::vector<Segment>& segments)
{
    std::vector<Segment> result;
    std::vector<double> cuts;
    for (const auto& segment : segments) {
        cuts.clear();
        cuts.push_back(segment.low);
        for (Eigen::Index unit = 0; unit < segment.slope.size(); ++unit) {
            const double slope = segment.slope[unit];
            // A constant unit never changes sign, and skipping it also avoids a division by zero.
            if (slope == 0.0) continue;
            const double root = -segment.offset[unit] / slope;
            // Roots on or outside the ends would create empty pieces, so only strictly interior
            // ones cut the segment.
            if (root > segment.low && root < segment.high) cuts.push_back(root);
        }
        cuts.push_back(segment.high);
        // The ends are already in place, so just the roots between them are sorted; units that
        // cross zero at the same x then collapse into one cut.
        std::sort(cuts.begin() + 1, cuts.end() - 1);
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            // Each piece starts from the segment's untouched lines, since a unit that is zero on
            // one piece may be active on the next.
            Segment piece{cuts[k], cuts[k + 1], segment.offset, segment.slope};
            // No unit changes sign inside a piece, so one probe settles all of it. Units x - 1 and
            // x + 2 cut at -2 and 1; the middle piece is probed at -0.5, where the first is -1.5
            // and is zeroed while the second is 1.5 and stays.
            const double probe = interiorPoint(piece.low, piece.high);
            for (Eigen::Index unit = 0; unit < piece.slope.size(); ++unit) {
                if (piece.offset[unit] + piece.slope[unit] * probe <= 0.0) {
                    piece.offset[unit] = 0.0;
                    piece.slope[unit] = 0.0;
                }
            }
            result.push_back(std::move(piece));
        }
    }
    return result;
}

bool fail(std::string* whyNot, const std::string& reason)
{
    if (whyNot) *whyNot = reason;
    return false;
}

} // namespace

std::optional<PiecewiseLinearMap> compilePiecewiseLinearMap(const Model& model, std::string* whyNot,
                                                            std::size_t maxPieces)
{
    if (model.inputSize() != 1) {
        fail(whyNot, "the network takes more than one input");
        return std::nullopt;
    }

    // The walk begins with the identity on the whole axis: one unit, offset 0 and slope 1.
    std::vector<Segment> segments{{-infinity, infinity, Eigen::VectorXd::Zero(1), Eigen::VectorXd::Ones(1)}};
    for (const auto& layer : model.layers()) {
        if (const auto* dense = dynamic_cast<const DenseLayer*>(layer.get())) {
            applyAffine(segments, dense->weights(), dense->bias());
        } else if (const auto* conv = dynamic_cast<const Conv1DLayer*>(layer.get()); conv && conv->kernelSize() == 1) {
            // A kernel of size 1 sees only the current sample and so acts like a dense layer;
            // longer kernels fall through to the refusal below.
            applyAffine(segments, conv->tap(0), conv->bias());
        } else if (const auto* activation = dynamic_cast<const ActivationLayer*>(layer.get());
                   activation && activation->function() == ActivationFunction::Relu) {
            segments = applyRelu(segments);
            // Checked after every ReLU, because the piece count can grow with each one and later
            // layers work on every piece.
            if (segments.size() > maxPieces) {
                fail(whyNot, "the network has more linear pieces than supported");
                return std::nullopt;
            }
        } else {
            fail(whyNot, std::string("layer \"") + std::string(layer->name()) + "\" is not piecewise linear");
            return std::nullopt;
        }
    }

    PiecewiseLinearMap map;
    for (auto& segment : segments) {
        // Segments adjoin in ascending order, so each low edge except the first, which is minus
        // infinity, is the boundary to the previous piece.
        if (!map.offsets.empty()) map.breakpoints.push_back(segment.low);
        map.offsets.push_back(std::move(segment.offset));
        map.slopes.push_back(std::move(segment.slope));
    }
    return map;
}

std::optional<PiecewiseLinearFunction> compilePiecewiseLinear(const Model& model, std::string* whyNot,
                                                              std::size_t maxPieces)
{
    const auto map = compilePiecewiseLinearMap(model, whyNot, maxPieces);
    if (!map) return std::nullopt;

    // Keep the first output; merge neighbours that ended up on the same line.
    PiecewiseLinearFunction function;
    for (std::size_t k = 0; k < map->offsets.size(); ++k) {
        const double offset = map->offsets[k][0];
        const double slope = map->slopes[k][0];
        if (!function.slopes.empty()) {
            // The tolerance is relative to the last kept line, so rounding differences do not hold
            // apart pieces that are really one. Such neighbours arise when a cut affects only
            // other outputs or cancels out in a later layer.
            const double scale = 1e-12 * (1.0 + std::fabs(function.offsets.back()) + std::fabs(function.slopes.back()));
            if (std::fabs(function.offsets.back() - offset) <= scale && std::fabs(function.slopes.back() - slope) <= scale)
                continue;
            // The left edge of piece k. The first piece is always kept without a breakpoint, so k
            // is at least 1 here.
            function.breakpoints.push_back(map->breakpoints[k - 1]);
        }
        function.offsets.push_back(offset);
        function.slopes.push_back(slope);
    }
    return function;
}

PiecewiseLinearTable::PiecewiseLinearTable(const PiecewiseLinearFunction& function)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const std::size_t count = function.pieceCount();
    pieces.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        // The last piece is open to the right; its infinite bound also stops the search loop
        // further down.
        pieces[k].upper = k + 1 < count ? static_cast<float>(function.breakpoints[k]) : infinity;
        pieces[k].slope = static_cast<float>(function.slopes[k]);
        pieces[k].offset = static_cast<float>(function.offsets[k]);
    }

    if (count < 2) {
        // With a single line no grid is needed: one cell holds it twice, and its infinite
        // breakpoint is never exceeded.
        const Cell::Line line{pieces[0].slope, pieces[0].offset};
        cells.assign(1, Cell{infinity, {line, line}, 0});
        return;
    }

    // Half a cell of room on either side keeps every breakpoint inside.
    const double first = pieces.front().upper, last = pieces[count - 2].upper;
    // A lone breakpoint makes first and last equal, and the minimum span keeps the cell width
    // above zero.
    const double span = std::max(last - first, 1e-6);
    std::size_t cellTotal = 256;
    double low = 0.0, width = 0.0;
    std::vector<std::uint32_t> breakpointsPerCell;
    for (;; cellTotal *= 2) {
        // Breakpoints 0 and 255 with 256 cells give width 1 and low -0.5, which puts them in the
        // middle of the first and last cells.
        width = span / static_cast<double>(cellTotal - 1);
        low = first - 0.5 * width;
        breakpointsPerCell.assign(cellTotal, 0);
        bool sparse = true;
        for (std::size_t k = 0; k + 1 < count; ++k) {
            const auto cell = std::min(cellTotal - 1, static_cast<std::size_t>((pieces[k].upper - low) / width));
            // The increment must stand before the &&, so that counting goes on after the first
            // crowded cell; the counts are used again when the cells are filled.
            sparse = ++breakpointsPerCell[cell] <= 1 && sparse;
        }
        // Cells double until none holds two breakpoints, but stop at 65536; whatever is still
        // crowded then is flagged below.
        if (sparse || cellTotal >= (1u << 16)) break;
    }
    gridLow = static_cast<float>(low);
    cellsPerUnit = static_cast<float>(1.0 / width);
    lastCell = static_cast<float>(cellTotal - 1);

    cells.resize(cellTotal);
    // Carried over from cell to cell, as the edges only rise, so filling the grid passes through
    // the pieces just once.
    std::uint32_t piece = 0;
    for (std::size_t c = 0; c < cellTotal; ++c) {
        // The piece just below the cell's lower edge, with a little slack so
        // that rounding in the cell computation never skips the right piece.
        const float edge = static_cast<float>(low + (static_cast<double>(c) - 0.01) * width);
        while (edge > pieces[piece].upper) ++piece;
        Cell& cell = cells[c];
        bool crowded = breakpointsPerCell[c] > 1;
        const float cellTop = static_cast<float>(low + (static_cast<double>(c) + 1.01) * width);
        const bool holdsBreakpoint = piece + 1 < count && pieces[piece].upper <= cellTop;
        // Without a breakpoint in reach both lines are the same, and either side of the comparison
        // gives the same result.
        const std::uint32_t next = holdsBreakpoint ? piece + 1 : piece;
        cell.breakpoint = holdsBreakpoint ? pieces[piece].upper : infinity;
        cell.lines[0] = {pieces[piece].slope, pieces[piece].offset};
        cell.lines[1] = {pieces[next].slope, pieces[next].offset};
        // Slack at both edges can put two breakpoints in reach of one cell.
        if (holdsBreakpoint && piece + 2 < count && pieces[piece + 1].upper <= cellTop) crowded = true;
        // The piece number and the flag share one word, so the number has to be separated from the
        // flag before it is used as an index.
        cell.firstPiece = piece | (crowded ? crowdedFlag : 0u);
    }
}

} // namespace korva::nn
