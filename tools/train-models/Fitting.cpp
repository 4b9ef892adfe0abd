#include "Fitting.h"

#include "ModelWriter.h"
#include "Trainer.h"

#include "korva/nn/Activation.h"
#include "korva/nn/DenseLayer.h"
#include "korva/nn/ModelParser.h"
#include "korva/nn/PiecewiseLinear.h"

#include <Eigen/Cholesky>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace korva::train {

namespace {

constexpr double fullRange = 4.0; // the curves are specified on [-4, 4]

std::unique_ptr<nn::Model> readBack(const Network& network)
{
    return nn::parseModel(nlohmann::json::parse(modelDocument(network)), false);
}

/** Scales that make the knee sit near 1 and the output near unit size while training. */
struct Normalisation {
    double inputScale;  // trainer input = inputScale * x
    double outputScale; // curve value = outputScale * trainer output
};

Normalisation normalisationFor(const DriveCurve& curve)
{
    const double top = curve(fullRange), bottom = curve(-fullRange);
    double knee = fullRange;
    for (int i = 1; i <= 40000; ++i) {
        const double x = fullRange * i / 40000.0;
        if (curve(x) >= 0.5 * top || curve(-x) <= 0.5 * bottom) {
            knee = x;
            break;
        }
    }
    return {1.0 / knee, std::max(std::fabs(top), std::fabs(bottom))};
}

/** Dense uniform points where the curve bends, geometric ones out to twice
    the specified range so that the network stays flat past it. */
TrainingSet trainingSetFor(const DriveCurve& curve, const Normalisation& scale)
{
    constexpr double denseReach = 8.0; // in knee units
    constexpr int densePoints = 801, tailPoints = 100;
    const double farReach = 2.0 * fullRange * scale.inputScale;
    std::vector<double> inputs;
    for (int i = 0; i < densePoints; ++i) inputs.push_back(-denseReach + 2.0 * denseReach * i / (densePoints - 1));
    if (farReach > denseReach) {
        for (int i = 1; i <= tailPoints; ++i) {
            const double z = denseReach * std::pow(farReach / denseReach, static_cast<double>(i) / tailPoints);
            inputs.push_back(z);
            inputs.push_back(-z);
        }
    }
    std::sort(inputs.begin(), inputs.end());

    TrainingSet set;
    const auto count = static_cast<Eigen::Index>(inputs.size());
    set.inputs.resize(count);
    set.targets.resize(count);
    set.weights.resize(count);
    for (Eigen::Index i = 0; i < count; ++i) {
        const double z = inputs[static_cast<std::size_t>(i)];
        set.inputs[i] = static_cast<float>(z);
        set.targets[i] = static_cast<float>(curve(z / scale.inputScale) / scale.outputScale);
        set.weights[i] = 1.0f;
    }
    return set;
}

/** Moves the trainer's network to network-input units and centres it on 0. */
Network toShippedUnits(Network trained, const Normalisation& scale)
{
    trained.weights[0] *= static_cast<float>(scale.inputScale);
    trained.weights[4] *= static_cast<float>(scale.outputScale);
    trained.biases[4] *= static_cast<float>(scale.outputScale);
    const float zero = 0.0f;
    trained.biases[4][0] -= readBack(trained)->forward(&zero);
    return trained;
}

/** The first four layers alone, whose 24 outputs the dense layer combines. */
std::unique_ptr<nn::Model> hiddenLayers(const Network& network)
{
    std::vector<std::unique_ptr<nn::Layer>> layers;
    for (int layer = 0; layer < 4; ++layer) {
        layers.push_back(std::make_unique<nn::DenseLayer>(network.weights[layer], network.biases[layer]));
        layers.push_back(std::make_unique<nn::ActivationLayer>(nn::ActivationFunction::Relu, Network::width));
    }
    return std::make_unique<nn::Model>(1, std::move(layers));
}

Eigen::VectorXd featuresAt(const nn::PiecewiseLinearMap& map, double x)
{
    const auto piece = static_cast<std::size_t>(
        std::lower_bound(map.breakpoints.begin(), map.breakpoints.end(), x) - map.breakpoints.begin());
    return map.offsets[piece] + map.slopes[piece] * x;
}

/** Refits the dense output layer by least squares on the curve, subject to
    every linear piece of the result rising at least `margin[k]` (so the
    network is monotonic everywhere and nearly flat past its last kink) and
    to passing through 0 at 0. The hidden layers are piecewise linear with
    known pieces, so each constraint is linear in the output weights. */
void solveOutputLayer(Network& network, const DriveCurve& curve)
{
    const auto map = nn::compilePiecewiseLinearMap(*hiddenLayers(network));
    const std::size_t pieces = map->slopes.size();
    const Eigen::VectorXd atZero = featuresAt(*map, 0.0);

    // Fit points: dense over [-1, 1], where the error is judged, sparser beyond.
    std::vector<std::pair<double, double>> points; // x, weight
    for (int i = -4000; i <= 4000; ++i) points.push_back({i / 4000.0, 1.0});
    for (int i = 1; i <= 600; ++i) {
        const double x = 1.0 + 3.0 * i / 600.0;
        points.push_back({x, 0.2});
        points.push_back({-x, 0.2});
    }
    Eigen::MatrixXd design(static_cast<Eigen::Index>(points.size()), Network::width);
    Eigen::VectorXd targets(design.rows());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double root = std::sqrt(points[i].second);
        design.row(static_cast<Eigen::Index>(i)) = root * (featuresAt(*map, points[i].first) - atZero).transpose();
        targets[static_cast<Eigen::Index>(i)] = root * curve(points[i].first);
    }
    const Eigen::MatrixXd normal = design.transpose() * design;
    const Eigen::VectorXd moment = design.transpose() * targets;
    const double penalty = 1e4 * normal.trace();

    // Smallest rise per piece. A squared hinge pulls each piece that falls
    // short up to twice its margin; the outermost pieces are always held
    // there, which keeps the output practically constant beyond them.
    std::vector<double> margin(pieces, 2e-6 * curve.smallSignalSlope());
    const auto solveWith = [&](const std::vector<bool>& held) {
        Eigen::MatrixXd system = normal + 1e-12 * normal.trace() * Eigen::MatrixXd::Identity(Network::width, Network::width);
        Eigen::VectorXd right = moment;
        for (std::size_t k = 0; k < pieces; ++k) {
            if (!held[k]) continue;
            const Eigen::VectorXd& slope = map->slopes[k];
            const double scale = penalty / std::max(slope.squaredNorm(), 1e-30);
            system += scale * slope * slope.transpose();
            right += scale * slope * (2.0 * margin[k]);
        }
        return Eigen::VectorXd(system.ldlt().solve(right));
    };

    Eigen::VectorXd weights;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<bool> held(pieces, false);
        held.front() = held.back() = true;
        weights = solveWith(held);
        for (int round = 0; round < 100; ++round) {
            std::vector<bool> next(pieces, false);
            next.front() = next.back() = true;
            for (std::size_t k = 0; k < pieces; ++k)
                if (weights.dot(map->slopes[k]) < 2.0 * margin[k]) next[k] = true;
            if (next == held) break;
            held = next;
            weights = solveWith(held);
        }

        // Check in single precision, as the weights will be stored.
        const Eigen::VectorXd stored = weights.cast<float>().cast<double>();
        bool shortfall = false;
        for (std::size_t k = 0; k < pieces; ++k) {
            if (stored.dot(map->slopes[k]) >= 0.5 * margin[k]) continue;
            margin[k] *= 4.0;
            shortfall = true;
        }
        if (!shortfall) break;
    }

    network.weights[4] = weights.transpose().cast<float>();
    network.biases[4][0] = static_cast<float>(-weights.dot(atZero));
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

FitResult fitCurve(const DriveCurve& curve, std::uint64_t seed)
{
    const auto start = std::chrono::steady_clock::now();
    const Normalisation scale = normalisationFor(curve);
    Network network = Network::initial(seed, 4.0f);
    Trainer trainer(network, trainingSetFor(curve, scale));
    trainer.run(TrainingOptions{});

    // The hidden layers stay as trained; the output layer is solved exactly
    // under the monotonic and flatness constraints.
    Network shipped = toShippedUnits(network, scale);
    solveOutputLayer(shipped, curve);
    shipped = toShippedUnits(shipped, {1.0, 1.0});

    FitResult result{shipped, {}};
    result.report = measureFit(curve, result.network);
    result.report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace korva::train
