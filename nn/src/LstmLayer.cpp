/*
 * Runs one step of a long short-term memory layer whose hidden and cell vectors carry over between
 * forward() calls until reset() zeroes them. The matrices and the bias stack four blocks of
 * outputSize() rows, in the order input gate, forget gate, candidate, output gate.
 */
#include "korva/nn/LstmLayer.h"

#include <cmath>
#include <utility>

namespace korva::nn {

namespace {
float sigmoid(float v) noexcept { return 1.0f / (1.0f + std::exp(-v)); }
} // namespace

LstmLayer::LstmLayer(Eigen::MatrixXf inputWeights, Eigen::MatrixXf recurrentWeights, Eigen::VectorXf bias)
    : Layer(static_cast<int>(inputWeights.cols()), static_cast<int>(recurrentWeights.cols())),
      wx(std::move(inputWeights)), wh(std::move(recurrentWeights)), b(std::move(bias)),
      hidden(Eigen::VectorXf::Zero(outputSize())), cell(Eigen::VectorXf::Zero(outputSize())),
      gates(4 * outputSize())
{
}

void LstmLayer::forward(const float* input, float* output) noexcept
{
    const int units = outputSize();
    Eigen::Map<const Eigen::VectorXf> x(input, inputSize());
    gates = b;
    gates.noalias() += wx * x;
    gates.noalias() += wh * hidden;

    for (int k = 0; k < units; ++k) {
        const float inputGate = sigmoid(gates[k]);
        const float forgetGate = sigmoid(gates[units + k]);
        const float candidate = std::tanh(gates[2 * units + k]);
        const float outputGate = sigmoid(gates[3 * units + k]);
        // The old value fades before the candidate is added: cell 2, forget gate 0.5, input gate 1
        // and candidate 0.3 give 1.3.
        cell[k] = forgetGate * cell[k] + inputGate * candidate;
        output[k] = outputGate * std::tanh(cell[k]);
    }
    // The next call feeds the gated output back through wh, while cell keeps the ungated value.
    hidden = Eigen::Map<const Eigen::VectorXf>(output, units);
}

void LstmLayer::reset() noexcept
{
    hidden.setZero();
    cell.setZero();
}

std::size_t LstmLayer::parameterCount() const noexcept
{
    return static_cast<std::size_t>(wx.size() + wh.size() + b.size());
}

} // namespace korva::nn
