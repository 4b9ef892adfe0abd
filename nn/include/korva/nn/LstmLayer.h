#pragma once

#include "korva/nn/Layer.h"

#include <Eigen/Core>

namespace korva::nn {

/** Long short-term memory with gate blocks i, f, g, o:
      a = W x + U h + b,  c' = sig(a_f) * c + sig(a_i) * tanh(a_g),
      h' = sig(a_o) * tanh(c'). */
class LstmLayer final : public Layer {
public:
    /** inputWeights 4H x in, recurrentWeights 4H x H, bias 4H. */
    LstmLayer(Eigen::MatrixXf inputWeights, Eigen::MatrixXf recurrentWeights, Eigen::VectorXf bias);

    LayerKind kind() const noexcept override { return LayerKind::Lstm; }
    std::string_view name() const noexcept override { return "lstm"; }
    void forward(const float* input, float* output) noexcept override;
    void reset() noexcept override;
    bool hasMemory() const noexcept override { return true; }
    std::size_t parameterCount() const noexcept override;

private:
    Eigen::MatrixXf wx, wh;
    Eigen::VectorXf b;
    Eigen::VectorXf hidden, cell, gates;
};

} // namespace korva::nn
