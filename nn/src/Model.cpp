/*
 * Owns a chain of layers and pushes one frame at a time through it, each layer's output becoming
 * the next one's input. The constructor verifies that neighbouring sizes agree and makes two
 * buffers as wide as the widest output, which lets forward() alternate between them without
 * checking sizes again.
 */
#include "korva/nn/Model.h"

#include "korva/nn/ModelError.h"

#include <algorithm>
#include <string>
#include <utility>

namespace korva::nn {

Model::Model(int inputSize, std::vector<std::unique_ptr<Layer>> layers)
    : inSize(inputSize), stages(std::move(layers))
{
    if (stages.empty()) throw ModelError("model: no layers to run");
    int widest = 1;
    int expected = inSize;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (stages[i]->inputSize() != expected)
            throw ModelError("layers[" + std::to_string(i) + "]: takes " + std::to_string(stages[i]->inputSize())
                             + " inputs but receives " + std::to_string(expected));
        expected = stages[i]->outputSize();
        widest = std::max(widest, expected);
    }
    bufferA.assign(static_cast<std::size_t>(widest), 0.0f);
    bufferB.assign(static_cast<std::size_t>(widest), 0.0f);
    lastOutput = bufferA.data();
}

void Model::reset() noexcept
{
    for (auto& layer : stages) layer->reset();
}

float Model::forward(const float* input) noexcept
{
    const float* source = input;
    float* target = bufferA.data();
    for (auto& layer : stages) {
        layer->forward(source, target);
        source = target;
        // Swapping buffers keeps a layer from reading and writing the same memory; the caller's
        // input serves only as the first source.
        target = target == bufferA.data() ? bufferB.data() : bufferA.data();
    }
    // The full result stays in the buffer written last, until the next forward() overwrites it;
    // the return value is just its first element.
    lastOutput = source;
    return source[0];
}

bool Model::hasMemory() const noexcept
{
    return std::any_of(stages.begin(), stages.end(), [](const auto& layer) { return layer->hasMemory(); });
}

std::size_t Model::parameterCount() const noexcept
{
    std::size_t count = 0;
    for (const auto& layer : stages) count += layer->parameterCount();
    return count;
}

} // namespace korva::nn
