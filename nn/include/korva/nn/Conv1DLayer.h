#pragma once

#include "korva/nn/Layer.h"

#include <Eigen/Core>
#include <vector>

namespace korva::nn {

/** Causal dilated convolution over time:
    y[n] = b + sum over taps t of W_t x[n - (K-1-t) d], with x = 0 before the
    first sample after a reset. The last tap multiplies the current sample.
    A single-tap layer keeps no history whatever its dilation. */
class Conv1DLayer final : public Layer {
public:
    /** taps holds kernelSize matrices of outputSize x inputSize. */
    Conv1DLayer(std::vector<Eigen::MatrixXf> taps, Eigen::VectorXf bias, int dilation);

    int kernelSize() const noexcept { return static_cast<int>(w.size()); }
    int dilation() const noexcept { return dil; }
    const Eigen::MatrixXf& tap(int index) const noexcept { return w[static_cast<std::size_t>(index)]; }
    const Eigen::VectorXf& bias() const noexcept { return b; }

    LayerKind kind() const noexcept override { return LayerKind::Conv1D; }
    std::string_view name() const noexcept override { return "conv1d"; }
    void forward(const float* input, float* output) noexcept override;
    void reset() noexcept override;
    bool hasMemory() const noexcept override { return kernelSize() > 1; }
    std::size_t parameterCount() const noexcept override;

private:
    std::vector<Eigen::MatrixXf> w;
    Eigen::VectorXf b;
    int dil;
    // Ring of the last (K-1)*d+1 input vectors, one per column.
    Eigen::MatrixXf history;
    int writeColumn = 0;
};

} // namespace korva::nn
