#include "korva/nn/PiecewiseLinear.h"

#include "korva/nn/Activation.h"
#include "korva/nn/Conv1DLayer.h"
#include "korva/nn/DenseLayer.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva::nn {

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

double interiorPoint(double low, double high)
{
    if (std::isinf(low) && std::isinf(high)) return 0.0;
    if (std::isinf(low)) return high - 1.0 - std::fabs(high);
    if (std::isinf(high)) return low + 1.0 + std::fabs(low);
    return 0.5 * (low + high);
}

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
            if (slope == 0.0) continue;
            const double root = -segment.offset[unit] / slope;
            if (root > segment.low && root < segment.high) cuts.push_back(root);
        }
        cuts.push_back(segment.high);
        std::sort(cuts.begin() + 1, cuts.end() - 1);
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            Segment piece{cuts[k], cuts[k + 1], segment.offset, segment.slope};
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

    std::vector<Segment> segments{{-infinity, infinity, Eigen::VectorXd::Zero(1), Eigen::VectorXd::Ones(1)}};
    for (const auto& layer : model.layers()) {
        if (const auto* dense = dynamic_cast<const DenseLayer*>(layer.get())) {
            applyAffine(segments, dense->weights(), dense->bias());
        } else if (const auto* conv = dynamic_cast<const Conv1DLayer*>(layer.get()); conv && conv->kernelSize() == 1) {
            applyAffine(segments, conv->tap(0), conv->bias());
        } else if (const auto* activation = dynamic_cast<const ActivationLayer*>(layer.get());
                   activation && activation->function() == ActivationFunction::Relu) {
            segments = applyRelu(segments);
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
            const double scale = 1e-12 * (1.0 + std::fabs(function.offsets.back()) + std::fabs(function.slopes.back()));
            if (std::fabs(function.offsets.back() - offset) <= scale && std::fabs(function.slopes.back() - slope) <= scale)
                continue;
            function.breakpoints.push_back(map->breakpoints[k - 1]);
        }
        function.offsets.push_back(offset);
        function.slopes.push_back(slope);
    }
    return function;
}

PiecewiseLinearTable::PiecewiseLinearTable(const PiecewiseLinearFunction& function)
{
    const std::size_t count = function.pieceCount();
    pieces.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        pieces[k].upper = k + 1 < count ? static_cast<float>(function.breakpoints[k]) : std::numeric_limits<float>::infinity();
        pieces[k].slope = static_cast<float>(function.slopes[k]);
        pieces[k].offset = static_cast<float>(function.offsets[k]);
    }

    if (count < 2) {
        cellStart.assign(1, 0);
        return;
    }
    // About eight cells per piece keeps the scan to one or two steps.
    std::size_t cells = 256;
    while (cells < 8 * count && cells < (1u << 16)) cells *= 2;

    const double low = function.breakpoints.front();
    const double high = function.breakpoints.back();
    const double width = std::max(high - low, 1e-6);
    gridLow = static_cast<float>(low);
    cellsPerUnit = static_cast<float>(static_cast<double>(cells) / width);
    lastCell = static_cast<float>(cells - 1);

    cellStart.resize(cells);
    std::uint32_t piece = 0;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        // Start a little below the cell's edge so that rounding in the cell
        // computation can never skip past the right piece.
        const float edge = static_cast<float>(low + (static_cast<double>(cell) - 0.01) * width / static_cast<double>(cells));
        while (edge > pieces[piece].upper) ++piece;
        cellStart[cell] = piece;
    }
}

} // namespace korva::nn
