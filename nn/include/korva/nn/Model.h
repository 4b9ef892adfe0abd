#pragma once

#include "korva/nn/Layer.h"

#include <memory>
#include <vector>

namespace korva::nn {

/** A network: layers applied in order to one input frame per call.
    All buffers are sized at construction, so reset() and forward() never
    allocate. */
class Model {
public:
    /** layers must be non-empty and chained (each input size equals the
        previous output size, the first equals inputSize). */
    Model(int inputSize, std::vector<std::unique_ptr<Layer>> layers);

    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    int inputSize() const noexcept { return inSize; }
    int outputSize() const noexcept { return stages.back()->outputSize(); }
    const std::vector<std::unique_ptr<Layer>>& layers() const noexcept { return stages; }

    /** Clears the state of every layer. */
    void reset() noexcept;
    /** Runs one frame of inputSize() values and returns the first output of
        the last layer; outputs() holds all of them until the next call. */
    float forward(const float* input) noexcept;
    const float* outputs() const noexcept { return lastOutput; }

    bool hasMemory() const noexcept;
    std::size_t parameterCount() const noexcept;

private:
    int inSize;
    std::vector<std::unique_ptr<Layer>> stages;
    std::vector<float> bufferA, bufferB;
    const float* lastOutput = nullptr;
};

} // namespace korva::nn
