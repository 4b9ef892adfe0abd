#pragma once

#include "korva/nn/Layer.h"

#include <Eigen/Core>

namespace korva::nn {

/** y = W x + b. Serves both "dense" and "time-distributed-dense", which do
    the same per-sample arithmetic. */
class DenseLayer final : public Layer {
public:
    /** weights is outputSize x inputSize; bias has outputSize entries. */
    DenseLayer(Eigen::MatrixXf weights, Eigen::VectorXf bias, bool timeDistributed = false);

    const Eigen::MatrixXf& weights() const noexcept { return w; }
    const Eigen::VectorXf& bias() const noexcept { return b; }

    LayerKind kind() const noexcept override { return LayerKind::Dense; }
    std::string_view name() const noexcept override { return timeDistributed ? "time-distributed-dense" : "dense"; }
    void forward(const float* input, float* output) noexcept override;
    std::size_t parameterCount() const noexcept override { return static_cast<std::size_t>(w.size() + b.size()); }

private:
    Eigen::MatrixXf w;
    Eigen::VectorXf b;
    bool timeDistributed;
};

} // namespace korva::nn
