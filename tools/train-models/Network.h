#pragma once

#include <Eigen/Core>

#include <array>

namespace korva::train {

/** The shipped architecture: 1 -> 24 -> 24 -> 24 -> 24 (relu each) -> 1.
    weights[l] is outputs x inputs, as the layers multiply. */
struct Network {
    static constexpr int width = 24;
    static constexpr int layerCount = 5;
    std::array<Eigen::MatrixXf, layerCount> weights;
    std::array<Eigen::VectorXf, layerCount> biases;
};

} // namespace korva::train
