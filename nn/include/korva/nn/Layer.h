#pragma once

#include <cstddef>
#include <string_view>

namespace korva::nn {

enum class LayerKind { Dense, Conv1D, Gru, Lstm, Activation };

/** One stage of a network. Layers own all their weights and state; forward()
    and reset() never allocate, so both are safe on the audio thread.
    forward() reads inputSize() floats and writes outputSize() floats; the two
    buffers never overlap. */
class Layer {
public:
    Layer(int inputSize, int outputSize) : inSize(inputSize), outSize(outputSize) {}
    virtual ~Layer() = default;

    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    int inputSize() const noexcept { return inSize; }
    int outputSize() const noexcept { return outSize; }

    virtual LayerKind kind() const noexcept = 0;
    /** The name used in model files ("dense", "conv1d", "relu", ...). */
    virtual std::string_view name() const noexcept = 0;

    virtual void forward(const float* input, float* output) noexcept = 0;
    /** Clears any state carried from sample to sample. */
    virtual void reset() noexcept {}
    /** True when an output depends on earlier inputs too. */
    virtual bool hasMemory() const noexcept { return false; }
    virtual std::size_t parameterCount() const noexcept { return 0; }

private:
    int inSize;
    int outSize;
};

} // namespace korva::nn
