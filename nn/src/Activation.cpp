/*
 * Maps activation names to enum values and back, and computes the functions over runs of floats. A
 * layer's forward() passes its function and size to the static apply(), which BlockEvaluator also
 * calls, once per column of a block. Nothing is kept between calls, and input and output may be
 * the same buffer.
 */
#include "korva/nn/Activation.h"

#include <algorithm>
#include <cmath>

namespace korva::nn {

std::optional<ActivationFunction> activationFromName(std::string_view name) noexcept
{
    if (name == "tanh") return ActivationFunction::Tanh;
    if (name == "relu") return ActivationFunction::Relu;
    if (name == "sigmoid") return ActivationFunction::Sigmoid;
    if (name == "softmax") return ActivationFunction::Softmax;
    if (name == "elu") return ActivationFunction::Elu;
    return std::nullopt;
}

std::string_view activationName(ActivationFunction function) noexcept
{
    switch (function) {
    case ActivationFunction::Tanh: return "tanh";
    case ActivationFunction::Relu: return "relu";
    case ActivationFunction::Sigmoid: return "sigmoid";
    case ActivationFunction::Softmax: return "softmax";
    case ActivationFunction::Elu: return "elu";
    }
    return "";
}

ActivationLayer::ActivationLayer(ActivationFunction function, int size)
    : Layer(size, size), fn(function)
{
}

void ActivationLayer::forward(const float* input, float* output) noexcept
{
    apply(fn, input, output, inputSize());
}

void ActivationLayer::apply(ActivationFunction function, const float* input, float* output, int count) noexcept
{
    switch (function) {
    case ActivationFunction::Tanh:
        for (int i = 0; i < count; ++i) output[i] = std::tanh(input[i]);
        break;
    case ActivationFunction::Relu:
        // A NaN input fails the comparison and comes out as 0.
        for (int i = 0; i < count; ++i) output[i] = input[i] > 0.0f ? input[i] : 0.0f;
        break;
    case ActivationFunction::Sigmoid:
        for (int i = 0; i < count; ++i) output[i] = 1.0f / (1.0f + std::exp(-input[i]));
        break;
    case ActivationFunction::Elu:
        for (int i = 0; i < count; ++i) output[i] = input[i] > 0.0f ? input[i] : std::expm1(input[i]);
        break;
    case ActivationFunction::Softmax: {
        // An empty run has no maximum to dereference.
        if (count <= 0) break;
        // Shifting by the maximum keeps exp() finite without changing the result.
        const float largest = *std::max_element(input, input + count);
        float sum = 0.0f;
        for (int i = 0; i < count; ++i) {
            output[i] = std::exp(input[i] - largest);
            sum += output[i];
        }
        // The largest input contributes exp(0) = 1, so for finite inputs the sum is at least 1.
        // Inputs 1 and 3 give 0.135 and 1, scaled to about 0.119 and 0.881.
        const float scale = 1.0f / sum;
        for (int i = 0; i < count; ++i) output[i] *= scale;
        break;
    }
    }
}

} // namespace korva::nn
