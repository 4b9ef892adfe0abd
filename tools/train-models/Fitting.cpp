#include "Fitting.h"

#include "ModelWriter.h"

#include "korva/nn/Activation.h"
#include "korva/nn/DenseLayer.h"
#include "korva/nn/ModelParser.h"
#include "korva/nn/PiecewiseLinear.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace korva::train {

// How the fit works
// -----------------
// A monotonic curve that is flat outside [-4, 4] is built from clamped ramps,
// which the relu layers express exactly:
//
//   layers 1-2: h_k = relu(x - t_k) for 24 knots t_k, then
//               r_k = relu(h_k - h_k+1) = clamp(x - t_k, 0, t_k+1 - t_k).
//               Y(x) = sum a_k r_k with a_k >= 0 is the curve's interpolant on
//               the knots: rising, and constant below t_1 and above t_24.
//   layers 3-4: s_m = relu(Y - theta_m), u_m = relu(s_m - s_m+1)
//               = clamp(Y - theta_m, 0, theta_m+1 - theta_m): ramps in Y.
//   output:     y = sum b_m (u_m(x) - u_m(0)) with b_m >= 0, a rising
//               piecewise-linear reshaping of Y that passes through 0 at 0.
//
// The theta_m are Y's values at a second set of knots interleaved with the
// t_k, so the network bends at 47 places. Knots are spread so that each
// interval holds the same share of the integral of sqrt|f''| (the spacing
// that minimises the error of linear interpolation), with a floor so that
// the flat stretches still get some, and the one nearest 0 moves to 0. The output weights b are the least-
// squares fit to the curve under b >= 0 (dense points on [-1, 1], lighter
// ones out to +-4), solved exactly as a small non-negative least-squares
// problem; points within +-0.004 weigh extra, as they set the plug-in's
// level at default settings. Every step is deterministic: no random numbers are involved.
//
// Every property the drive stage needs holds by construction, also with the
// weights rounded to float: monotonic everywhere (non-negative combinations
// of rising ramps), exactly flat beyond the outer knots, 0 at 0.

namespace {

constexpr double fullRange = 4.0;
constexpr int width = Network::width;

std::unique_ptr<nn::Model> readBack(const Network& network)
{
    return nn::parseModel(nlohmann::json::parse(modelDocument(network)), false);
}

/** The first four layers alone, whose 24 outputs the dense layer combines. */
std::unique_ptr<nn::Model> hiddenLayers(const Network& network)
{
    std::vector<std::unique_ptr<nn::Layer>> layers;
    for (int layer = 0; layer < 4; ++layer) {
        layers.push_back(std::make_unique<nn::DenseLayer>(network.weights[layer], network.biases[layer]));
        layers.push_back(std::make_unique<nn::ActivationLayer>(nn::ActivationFunction::Relu, width));
    }
    return std::make_unique<nn::Model>(1, std::move(layers));
}

Eigen::VectorXd valuesAt(const nn::PiecewiseLinearMap& map, double x)
{
    const auto piece = static_cast<std::size_t>(
        std::lower_bound(map.breakpoints.begin(), map.breakpoints.end(), x) - map.breakpoints.begin());
    return map.offsets[piece] + map.slopes[piece] * x;
}

/** `count` knots on [-4, 4] with equal shares of sqrt|f''| + floor between them. */
std::vector<double> spreadKnots(const DriveCurve& curve, int count)
{
    constexpr int samples = 16001;
    const double step = 2.0 * fullRange / (samples - 1);
    std::vector<double> x(samples), y(samples);
    double peak = 0.0;
    for (int i = 0; i < samples; ++i) {
        x[i] = -fullRange + step * i;
        y[i] = curve(x[i]);
        peak = std::max(peak, std::fabs(y[i]));
    }
    const double floor = 1e-3 * std::sqrt(peak);
    std::vector<double> cumulative(samples, 0.0);
    double previous = floor;
    for (int i = 1; i < samples; ++i) {
        const double curvature = i + 1 < samples ? std::fabs(y[i + 1] - 2.0 * y[i] + y[i - 1]) / (step * step) : 0.0;
        const double density = std::sqrt(curvature) + floor;
        cumulative[i] = cumulative[i - 1] + 0.5 * (density + previous) * step;
        previous = density;
    }

    std::vector<double> knots;
    int j = 0;
    for (int k = 0; k < count; ++k) {
        const double share = cumulative.back() * k / (count - 1);
        while (j < samples - 2 && cumulative[j + 1] < share) ++j;
        const double span = cumulative[j + 1] - cumulative[j];
        const double fraction = span > 0.0 ? std::clamp((share - cumulative[j]) / span, 0.0, 1.0) : 0.0;
        knots.push_back(x[j] + fraction * step);
    }
    knots.front() = -fullRange;
    knots.back() = fullRange;
    // A knot at 0 splits the small-signal region into chords on either
    // side, whose curvature errors cancel for a small sine.
    const auto nearest = std::min_element(knots.begin() + 1, knots.end() - 1,
                                          [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    *nearest = 0.0;
    return knots;
}

/** Strictly increasing as floats, so that no ramp has zero width. */
void makeStrictlyIncreasing(std::vector<float>& values)
{
    for (std::size_t i = 1; i < values.size(); ++i)
        if (!(values[i] > values[i - 1])) values[i] = std::nextafter(values[i - 1], std::numeric_limits<float>::max());
}

/** min 0.5 b'Qb - p'b over b >= 0, by projected coordinate descent. */
Eigen::VectorXd nonNegativeLeastSquares(const Eigen::MatrixXd& gram, const Eigen::VectorXd& moment)
{
    Eigen::VectorXd solution = Eigen::VectorXd::Zero(gram.rows());
    for (int sweep = 0; sweep < 200000; ++sweep) {
        double largestChange = 0.0;
        for (Eigen::Index m = 0; m < gram.rows(); ++m) {
            if (gram(m, m) <= 0.0) continue;
            const double updated = std::max(0.0, solution[m] + (moment[m] - gram.row(m).dot(solution)) / gram(m, m));
            largestChange = std::max(largestChange, std::fabs(updated - solution[m]) * std::sqrt(gram(m, m)));
            solution[m] = updated;
        }
        if (largestChange < 1e-14) break;
    }
    return solution;
}

Network buildNetwork(const DriveCurve& curve)
{
    const std::vector<double> knots = spreadKnots(curve, 2 * width - 1);

    Network net;
    // Layer 1: h_k = relu(x - t_k) on the even knots.
    std::vector<float> rampKnots;
    for (int k = 0; k < width; ++k) rampKnots.push_back(static_cast<float>(knots[2 * k]));
    makeStrictlyIncreasing(rampKnots);
    net.weights[0] = Eigen::MatrixXf::Ones(width, 1);
    net.biases[0] = -Eigen::Map<Eigen::VectorXf>(rampKnots.data(), width);

    // Layer 2: r_k = relu(h_k - h_k+1); the last unit stays silent.
    net.weights[1] = Eigen::MatrixXf::Zero(width, width);
    for (int k = 0; k + 1 < width; ++k) {
        net.weights[1](k, k) = 1.0f;
        net.weights[1](k, k + 1) = -1.0f;
    }
    net.biases[1] = Eigen::VectorXf::Zero(width);

    // Layer 3: s_m = relu(Y - theta_m), Y interpolating the curve on the t_k.
    Eigen::RowVectorXf slopes = Eigen::RowVectorXf::Zero(width);
    for (int k = 0; k + 1 < width; ++k) {
        const double rise = curve(rampKnots[k + 1]) - curve(rampKnots[k]);
        slopes[k] = static_cast<float>(std::max(0.0, rise) / (static_cast<double>(rampKnots[k + 1]) - rampKnots[k]));
    }
    net.weights[2] = slopes.replicate(width, 1);
    // Y as the float network computes it, to place the levels.
    net.weights[3] = Eigen::MatrixXf::Identity(width, width);
    net.biases[2] = net.biases[3] = Eigen::VectorXf::Zero(width);
    net.weights[4] = Eigen::MatrixXf::Zero(1, width);
    net.weights[4](0, 0) = 1.0f;
    net.biases[4] = Eigen::VectorXf::Zero(1);
    const auto interpolant = nn::compilePiecewiseLinear(*readBack(net));
    std::vector<float> levels{0.0f};
    for (int m = 1; m < width; ++m) levels.push_back(static_cast<float>(interpolant->evaluate(knots[2 * m - 1])));
    makeStrictlyIncreasing(levels);
    net.biases[2] = -Eigen::Map<Eigen::VectorXf>(levels.data(), width);

    // Layer 4: u_m = relu(s_m - s_m+1); the last keeps s_24, which Y bounds.
    net.weights[3] = Eigen::MatrixXf::Identity(width, width);
    for (int m = 0; m + 1 < width; ++m) net.weights[3](m, m + 1) = -1.0f;

    // Output: non-negative least squares on u(x) - u(0).
    const auto hidden = nn::compilePiecewiseLinearMap(*hiddenLayers(net));
    const Eigen::VectorXd atZero = valuesAt(*hidden, 0.0);
    Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(width, width);
    Eigen::VectorXd moment = Eigen::VectorXd::Zero(width);
    const auto addPoint = [&](double x, double weight) {
        const Eigen::VectorXd features = valuesAt(*hidden, x) - atZero;
        gram += weight * features * features.transpose();
        moment += weight * features * curve(x);
    };
    // The small-signal region counts extra: it sets the level at default settings.
    for (int i = -8000; i <= 8000; ++i) addPoint(i / 8000.0, std::abs(i) <= 32 ? 20.0 : 1.0);
    for (int i = 1; i <= 1200; ++i) {
        const double x = 1.0 + (fullRange - 1.0) * i / 1200.0;
        addPoint(x, 0.2);
        addPoint(-x, 0.2);
    }
    const Eigen::VectorXd output = nonNegativeLeastSquares(gram, moment);
    net.weights[4] = output.transpose().cast<float>();
    net.biases[4][0] = static_cast<float>(-output.dot(atZero));

    // Take out what rounding left at 0.
    const float zero = 0.0f;
    net.biases[4][0] -= readBack(net)->forward(&zero);
    return net;
}

} // namespace

FitReport measureFit(const DriveCurve& curve, const Network& network)
{
    FitReport report;
    auto model = readBack(network);
    const auto forward = [&](double x) {
        const float input = static_cast<float>(x);
        return static_cast<double>(model->forward(&input));
    };

    for (int i = -4000; i <= 4000; ++i) report.peak = std::max(report.peak, std::fabs(curve(i / 1000.0)));
    double worst = 0.0;
    for (int i = -20000; i <= 20000; ++i) {
        const double x = i / 20000.0;
        worst = std::max(worst, std::fabs(forward(x) - curve(x)));
    }
    report.maxErrorPercentOfPeak = 100.0 * worst / report.peak;

    // Fundamental of a 0.002 sine: what a -18 dBFS tone meets at default settings.
    constexpr int steps = 480;
    constexpr double amplitude = 0.002;
    double fundamental = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double phase = 6.283185307179586 * i / steps;
        fundamental += forward(amplitude * std::sin(phase)) * std::sin(phase) * 2.0 / steps;
    }
    report.smallSignalSlope = fundamental / amplitude;
    report.slopeErrorDb = 20.0 * std::log10(report.smallSignalSlope / curve.smallSignalSlope());
    report.valueAtZero = forward(0.0);

    if (const auto function = nn::compilePiecewiseLinear(*model)) {
        report.pieces = function->pieceCount();
        for (std::size_t k = 0; k < function->pieceCount(); ++k) {
            const double low = k == 0 ? -1e300 : function->breakpoints[k - 1];
            const double high = k + 1 == function->pieceCount() ? 1e300 : function->breakpoints[k];
            if (function->slopes[k] < 0.0 && high > -fullRange && low < fullRange) ++report.decreasingPieces;
        }
        report.outerSlopeLeft = function->slopes.front();
        report.outerSlopeRight = function->slopes.back();
    }
    return report;
}

FitResult fitCurve(const DriveCurve& curve)
{
    const auto start = std::chrono::steady_clock::now();
    FitResult result{buildNetwork(curve), {}};
    result.report = measureFit(curve, result.network);
    result.report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace korva::train
