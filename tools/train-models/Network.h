#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>

namespace korva::train {

/** The shipped architecture: 1 -> 24 -> 24 -> 24 -> 24 (relu each) -> 1.
    weights[l] is outputs x inputs, as the layers multiply. */
struct Network {
    static constexpr int width = 24;
    static constexpr int layerCount = 5;
    std::array<Eigen::MatrixXf, layerCount> weights;
    std::array<Eigen::VectorXf, layerCount> biases;

    /** Kinks of the first layer spread over [-kinkSpread, kinkSpread], He
        initialisation further on, from a fixed seed. */
    static Network initial(std::uint64_t seed, float kinkSpread);

    /** Evaluates a row of inputs (1 x N) to a row of outputs. */
    Eigen::RowVectorXf evaluate(const Eigen::RowVectorXf& inputs) const;
};

} // namespace korva::train
