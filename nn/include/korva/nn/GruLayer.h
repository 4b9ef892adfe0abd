#pragma once

#include "korva/nn/Layer.h"

#include <Eigen/Core>

namespace korva::nn {

/** Gated recurrent unit with separate input and recurrent biases (gate blocks
    z, r, c in that order):
      z = sig(Wz x + b0z + Uz h + b1z),  r = sig(Wr x + b0r + Ur h + b1r),
      c = tanh(Wc x + b0c + r * (Uc h + b1c)),  h' = (1 - z) * c + z * h. */
class GruLayer final : public Layer {
public:
    /** inputWeights 3H x in, recurrentWeights 3H x H, biases 3H each. */
    GruLayer(Eigen::MatrixXf inputWeights, Eigen::MatrixXf recurrentWeights,
             Eigen::VectorXf inputBias, Eigen::VectorXf recurrentBias);

    LayerKind kind() const noexcept override { return LayerKind::Gru; }
    std::string_view name() const noexcept override { return "gru"; }
    void forward(const float* input, float* output) noexcept override;
    void reset() noexcept override { state.setZero(); }
    bool hasMemory() const noexcept override { return true; }
    std::size_t parameterCount() const noexcept override;

private:
    Eigen::MatrixXf wx, wh;
    Eigen::VectorXf bx, bh;
    Eigen::VectorXf state, fromInput, fromState;
};

} // namespace korva::nn
