/*
 * Fits a network to weighted target points by gradient descent with Adam, using the whole data set
 * in each step. The loss is the weighted mean squared error plus penalties where the output rises
 * by less than a minimum slope, tested between neighbouring points and between extra pairs of
 * inputs. A run sets the learning rate for each step; a step does the forward pass, the loss, the
 * backward pass and the update. Moments and the step count persist between runs, so a later run
 * continues from them.
 */
#include "Trainer.h"

#include <cmath>
#include <utility>

namespace korva::train {

// The moments take their shapes from the network, so its matrices must be sized before this is
// called.
Trainer::Trainer(Network& network, TrainingSet trainingSet) : net(network), data(std::move(trainingSet))
{
    for (int layer = 0; layer < Network::layerCount; ++layer) {
        weightMoment1[layer] = Eigen::MatrixXf::Zero(net.weights[layer].rows(), net.weights[layer].cols());
        weightMoment2[layer] = weightMoment1[layer];
        biasMoment1[layer] = Eigen::VectorXf::Zero(net.biases[layer].size());
        biasMoment2[layer] = biasMoment1[layer];
    }
}

void Trainer::addMonotonicPairs(const std::vector<std::pair<float, float>>& pairs)
{
    // Appends to earlier pairs; conservativeResize keeps the values already stored, which a plain
    // resize need not. The first of each pair is the input whose output should be the lower.
    const Eigen::Index old = pairLower.size();
    pairLower.conservativeResize(old + static_cast<Eigen::Index>(pairs.size()));
    pairUpper.conservativeResize(old + static_cast<Eigen::Index>(pairs.size()));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairLower[old + static_cast<Eigen::Index>(i)] = pairs[i].first;
        pairUpper[old + static_cast<Eigen::Index>(i)] = pairs[i].second;
    }
}

double Trainer::run(const TrainingOptions& options)
{
    double loss = 0.0;
    for (int i = 0; i < options.iterations; ++i) {
        const double progress = static_cast<double>(i) / std::max(1, options.iterations - 1);
        // Half a cosine from 1 to 0 moves the rate from startRate to endRate; halfway it is their
        // mean. A single iteration has progress 0 and uses startRate.
        const double cosine = 0.5 * (1.0 + std::cos(3.141592653589793 * progress));
        const float rate = static_cast<float>(options.endRate + (options.startRate - options.endRate) * cosine);
        loss = step(options, rate, i);
    }
    // The loss of the last step, taken before that step's update; 0 if there were no iterations.
    return loss;
}

double Trainer::step(const TrainingOptions& options, float rate, int)
{
    const Eigen::Index points = data.inputs.size();
    const Eigen::Index pairs = pairLower.size();
    Eigen::RowVectorXf inputs(points + 2 * pairs);
    // One batch carries the points, then the lower ends, then the upper ends, so a single forward
    // and backward pass serves both loss terms.
    inputs << data.inputs, pairLower, pairUpper;

    // Forward pass, keeping every layer's activity for the backward pass.
    std::array<Eigen::MatrixXf, Network::layerCount + 1> activity;
    activity[0] = inputs;
    for (int layer = 0; layer < Network::layerCount; ++layer) {
        Eigen::MatrixXf next = net.weights[layer] * activity[layer];
        next.colwise() += net.biases[layer];
        if (layer < Network::layerCount - 1) next = next.cwiseMax(0.0f);
        activity[layer + 1] = std::move(next);
    }
    const Eigen::RowVectorXf outputs = activity[Network::layerCount].row(0);

    // Loss gradient with respect to every output.
    Eigen::RowVectorXf gradient = Eigen::RowVectorXf::Zero(inputs.size());
    // Dividing by the sum makes the loss independent of the overall scale of the weights; the sum
    // must not be 0.
    const float weightSum = data.weights.sum();
    const Eigen::RowVectorXf error = outputs.head(points) - data.targets;
    double loss = (data.weights.array() * error.array().square()).sum() / weightSum;
    gradient.head(points) = 2.0f * data.weights.cwiseProduct(error) / weightSum;

    const float neighbourWeight = options.monotonicWeight / static_cast<float>(std::max<Eigen::Index>(1, points - 1));
    // Neighbours are taken by index, so the inputs must be in ascending order.
    for (Eigen::Index i = 0; i + 1 < points; ++i) {
        // With minimumSlope 0.1, inputs 0.2 and 0.3 and outputs 0.500 and 0.505, the required rise
        // is 0.010, so the violation is 0.005. The gradient then lowers the first output and
        // raises the second.
        const float violation = outputs[i] - outputs[i + 1]
                                + options.minimumSlope * (data.inputs[i + 1] - data.inputs[i]);
        if (violation > 0.0f) {
            loss += neighbourWeight * violation;
            gradient[i] += neighbourWeight;
            gradient[i + 1] -= neighbourWeight;
        }
    }
    const float pairWeight = options.monotonicWeight / static_cast<float>(std::max<Eigen::Index>(1, pairs));
    for (Eigen::Index p = 0; p < pairs; ++p) {
        // With 100 points and 10 pairs, pair 3 has its outputs at 103 and 113.
        const Eigen::Index lower = points + p, upper = points + pairs + p;
        const float violation = outputs[lower] - outputs[upper] + options.minimumSlope * (pairUpper[p] - pairLower[p]);
        if (violation > 0.0f) {
            loss += pairWeight * violation;
            gradient[lower] += pairWeight;
            gradient[upper] -= pairWeight;
        }
    }

    // Backward pass and Adam update.
    ++adamSteps;
    constexpr float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
    // Offsets the zero start of the moments: in the first step moment1 is 0.1 times the gradient
    // and the correction is 0.1. The count is raised beforehand, as a count of 0 would make the
    // divisor 0.
    const float correction1 = 1.0f - std::pow(beta1, static_cast<float>(adamSteps));
    const float correction2 = 1.0f - std::pow(beta2, static_cast<float>(adamSteps));
    // The output layer has no relu, so the loss gradient is already the gradient at its sums.
    Eigen::MatrixXf delta = gradient;
    for (int layer = Network::layerCount - 1; layer >= 0; --layer) {
        const Eigen::MatrixXf weightGradient = delta * activity[layer].transpose();
        const Eigen::VectorXf biasGradient = delta.rowwise().sum();
        if (layer > 0) {
            // Must use the weights from the forward pass, so it comes before this layer's update.
            // The mask passes gradient only where the relu below was active.
            Eigen::MatrixXf back = net.weights[layer].transpose() * delta;
            delta = back.cwiseProduct((activity[layer].array() > 0.0f).cast<float>().matrix());
        }

        auto update = [&](auto& parameter, auto& moment1, auto& moment2, const auto& grad) {
            moment1 = beta1 * moment1 + (1.0f - beta1) * grad;
            moment2 = beta2 * moment2 + (1.0f - beta2) * grad.cwiseProduct(grad);
            // Epsilon keeps the divisor above 0 for a parameter whose gradients have all been 0,
            // such as one feeding a silent unit.
            parameter.array() -= rate * (moment1.array() / correction1)
                                 / ((moment2.array() / correction2).sqrt() + epsilon);
        };
        update(net.weights[layer], weightMoment1[layer], weightMoment2[layer], weightGradient);
        update(net.biases[layer], biasMoment1[layer], biasMoment2[layer], biasGradient);
    }
    return loss;
}

} // namespace korva::train
