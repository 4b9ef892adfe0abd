/*
 * Computes weights * x + bias for one frame; the matrix has one row per output and one column per
 * input, which fixes both layer sizes.
 */
#include "korva/nn/DenseLayer.h"

#include <utility>

namespace korva::nn {

// The base class is initialised first, so the dimensions are read before the matrix is moved away.
DenseLayer::DenseLayer(Eigen::MatrixXf weights, Eigen::VectorXf bias, bool isTimeDistributed)
    : Layer(static_cast<int>(weights.cols()), static_cast<int>(weights.rows())),
      w(std::move(weights)), b(std::move(bias)), timeDistributed(isTimeDistributed)
{
}

void DenseLayer::forward(const float* input, float* output) noexcept
{
    Eigen::Map<const Eigen::VectorXf> x(input, inputSize());
    Eigen::Map<Eigen::VectorXf> y(output, outputSize());
    y = b;
    y.noalias() += w * x;
}

} // namespace korva::nn
