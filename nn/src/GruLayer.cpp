/*
 * Runs one step of a gated recurrent layer: forward() blends the new input with the state left by
 * the previous call, so frames must arrive in order. Both matrices and both biases stack three
 * blocks of outputSize() rows, for z, r and the candidate.
 */
#include "korva/nn/GruLayer.h"

#include <cmath>
#include <utility>

namespace korva::nn {

namespace {
float sigmoid(float v) noexcept { return 1.0f / (1.0f + std::exp(-v)); }
} // namespace

GruLayer::GruLayer(Eigen::MatrixXf inputWeights, Eigen::MatrixXf recurrentWeights,
                   Eigen::VectorXf inputBias, Eigen::VectorXf recurrentBias)
    : Layer(static_cast<int>(inputWeights.cols()), static_cast<int>(recurrentWeights.cols())),
      wx(std::move(inputWeights)), wh(std::move(recurrentWeights)),
      bx(std::move(inputBias)), bh(std::move(recurrentBias)),
      state(Eigen::VectorXf::Zero(outputSize())),
      fromInput(3 * outputSize()), fromState(3 * outputSize())
{
}

void GruLayer::forward(const float* input, float* output) noexcept
{
    const int units = outputSize();
    Eigen::Map<const Eigen::VectorXf> x(input, inputSize());
    fromInput = bx;
    fromInput.noalias() += wx * x;
    fromState = bh;
    fromState.noalias() += wh * state;

    for (int k = 0; k < units; ++k) {
        const float z = sigmoid(fromInput[k] + fromState[k]);
        const float r = sigmoid(fromInput[units + k] + fromState[units + k]);
        // r scales the recurrent product after the multiplication, which is why the two sums are
        // kept apart, each with its own bias.
        const float c = std::tanh(fromInput[2 * units + k] + r * fromState[2 * units + k]);
        // z is the share of the old state that is kept: z = 0.75, state 2 and c = 1 give 1.75.
        output[k] = (1.0f - z) * c + z * state[k];
    }
    state = Eigen::Map<const Eigen::VectorXf>(output, units);
}

std::size_t GruLayer::parameterCount() const noexcept
{
    return static_cast<std::size_t>(wx.size() + wh.size() + bx.size() + bh.size());
}

} // namespace korva::nn
