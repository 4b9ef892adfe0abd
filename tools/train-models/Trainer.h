#pragma once

#include "Network.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace korva::train {

/** Points the network is fitted on, in the trainer's own input scale. */
struct TrainingSet {
    Eigen::RowVectorXf inputs;   // sorted ascending
    Eigen::RowVectorXf targets;
    Eigen::RowVectorXf weights;  // per-point weight of the squared error
};

struct TrainingOptions {
    int iterations = 4000;
    float startRate = 3e-3f;
    float endRate = 2e-5f;
    /** Weight of the hinge that keeps the output non-decreasing between
        neighbouring points, and the slope it asks for at least. */
    float monotonicWeight = 1.0f;
    float minimumSlope = 1e-5f;
};

/** Full-batch Adam on weighted squared error plus the monotonic hinge over
    neighbouring inputs and over any extra (lower, upper) probe pairs. */
class Trainer {
public:
    Trainer(Network& network, TrainingSet data);

    /** Adds input pairs that must come out in non-decreasing order. */
    void addMonotonicPairs(const std::vector<std::pair<float, float>>& pairs);
    /** Runs the optimiser; returns the final weighted mean squared error. */
    double run(const TrainingOptions& options);

private:
    double step(const TrainingOptions& options, float rate, int iteration);

    Network& net;
    TrainingSet data;
    Eigen::RowVectorXf pairLower, pairUpper;
    std::array<Eigen::MatrixXf, Network::layerCount> weightMoment1, weightMoment2;
    std::array<Eigen::VectorXf, Network::layerCount> biasMoment1, biasMoment2;
    int adamSteps = 0;
};

} // namespace korva::train
