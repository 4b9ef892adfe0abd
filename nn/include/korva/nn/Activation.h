#pragma once

#include "korva/nn/Layer.h"

#include <optional>
#include <string_view>

namespace korva::nn {

enum class ActivationFunction { Tanh, Relu, Sigmoid, Softmax, Elu };

/** Parses a model-file activation name; nullopt for an unknown name. */
std::optional<ActivationFunction> activationFromName(std::string_view name) noexcept;
std::string_view activationName(ActivationFunction function) noexcept;

/** Applies an activation element-wise (softmax: over the whole vector). */
class ActivationLayer final : public Layer {
public:
    ActivationLayer(ActivationFunction function, int size);

    ActivationFunction function() const noexcept { return fn; }

    LayerKind kind() const noexcept override { return LayerKind::Activation; }
    std::string_view name() const noexcept override { return activationName(fn); }
    void forward(const float* input, float* output) noexcept override;

    /** The same maths on a single value run of `count` values; exposed so that
        block evaluation uses exactly the per-sample arithmetic. */
    static void apply(ActivationFunction function, const float* input, float* output, int count) noexcept;

private:
    ActivationFunction fn;
};

} // namespace korva::nn
