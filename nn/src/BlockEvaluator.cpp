/*
 * Runs a network of one input over blocks of audio by the quickest route the network allows,
 * chosen once in the constructor. A shared piecewise-linear table is tried first, then matrix
 * products over chunks of samples, and what is left runs sample by sample through the model.
 * process() just follows that choice. The first two routes carry nothing from one sample to the
 * next, which is why twin() can copy them but has nothing to give for the third.
 */
#include "korva/nn/BlockEvaluator.h"

#include "korva/nn/Conv1DLayer.h"
#include "korva/nn/DenseLayer.h"
#include "korva/nn/ModelError.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korva::nn {

namespace {

// Conv1D is on the list, but one that reports memory has already been turned away, so the
// constructor can take tap(0) as its whole kernel.
bool isMemorylessStageList(const Model& model)
{
    for (const auto& layer : model.layers()) {
        if (layer->hasMemory()) return false;
        const auto kind = layer->kind();
        if (kind != LayerKind::Dense && kind != LayerKind::Conv1D && kind != LayerKind::Activation) return false;
    }
    return true;
}

/** One-sided differences around 0 through the per-sample path, which is left reset. */
double slopeAroundZero(Model& model)
{
    // For a plain relu the outputs are 0, 0 and 1e-4, so the slopes are 0 and 1 and the result is
    // about 0.707.
    constexpr float step = 1.0e-4f;
    const float inputs[] = {-step, 0.0f, step};
    double outputs[3];
    for (int i = 0; i < 3; ++i) {
        model.reset();
        outputs[i] = model.forward(&inputs[i]);
    }
    model.reset();
    return rmsOfSlopes((outputs[1] - outputs[0]) / step, (outputs[2] - outputs[1]) / step);
}

} // namespace

BlockEvaluator::BlockEvaluator(std::unique_ptr<Model> model) : network(std::move(model))
{
    if (network->inputSize() != 1)
        throw ModelError("model: the network takes " + std::to_string(network->inputSize())
                         + " inputs per step; only networks of one input can run on audio");

    // On failure whyNot keeps the reason, even if the matrix path is then chosen.
    if ((compiled = sharedPiecewiseLinear(*network, &whyNot))) {
        gainAtZero = compiled->gainAtZero;
        path = FastPath::PiecewiseLinear;
        whyNot.clear();
        // Frees the model: this path reads the table alone, so network is null from here on.
        network.reset();
        return;
    }
    if (!isMemorylessStageList(*network)) return;
    gainAtZero = slopeAroundZero(*network);

    // Starts at 1 because the frames must also hold the single input row.
    int widest = 1;
    for (const auto& layer : network->layers()) {
        Stage stage;
        if (const auto* dense = dynamic_cast<const DenseLayer*>(layer.get())) {
            stage.weights = dense->weights();
            stage.bias = dense->bias();
        } else if (const auto* conv = dynamic_cast<const Conv1DLayer*>(layer.get())) {
            stage.weights = conv->tap(0);
            stage.bias = conv->bias();
        } else {
            stage.isActivation = true;
            stage.activation = static_cast<const ActivationLayer&>(*layer).function();
        }
        widest = std::max(widest, layer->outputSize());
        stages.push_back(std::move(stage));
    }
    frameA.resize(widest, chunkSize);
    frameB.resize(widest, chunkSize);
    path = FastPath::BlockMatrix;
}

// Leaves network null and gives the frames their size but not their contents, since
// processMatrices() fills them before reading.
BlockEvaluator::BlockEvaluator(const BlockEvaluator& other)
    : path(other.path), whyNot(other.whyNot), gainAtZero(other.gainAtZero), compiled(other.compiled),
      stages(other.stages), frameA(other.frameA.rows(), other.frameA.cols()),
      frameB(other.frameB.rows(), other.frameB.cols())
{
}

std::unique_ptr<BlockEvaluator> BlockEvaluator::twin() const
{
    if (path == FastPath::None) return nullptr;
    return std::unique_ptr<BlockEvaluator>(new BlockEvaluator(*this));
}

[[gnu::hot]] void BlockEvaluator::process(const float* input, float* output, int count) noexcept
{
    switch (path) {
    case FastPath::PiecewiseLinear:
        compiled->table.process(input, output, count);
        return;
    case FastPath::BlockMatrix:
        // A count of 2 * chunkSize + 5 runs as two full chunks and one of 5, so the frames'
        // columns are never exceeded.
        for (int start = 0; start < count; start += chunkSize)
            processMatrices(input + start, output + start, std::min(chunkSize, count - start));
        return;
    case FastPath::None:
        for (int i = 0; i < count; ++i) output[i] = network->forward(input + i);
        return;
    }
}

void BlockEvaluator::processMatrices(const float* input, float* output, int count) noexcept
{
    // Each column is one sample; rows are the current layer's units.
    Eigen::MatrixXf* current = &frameA;
    Eigen::MatrixXf* next = &frameB;
    int rows = 1;
    current->topLeftCorner(1, count) = Eigen::Map<const Eigen::RowVectorXf>(input, count);

    for (const auto& stage : stages) {
        if (stage.isActivation) {
            // Columns are contiguous, and softmax needs whole columns anyway.
            auto block = current->topLeftCorner(rows, count);
            // Works in place, so the buffers are not swapped and rows stays as it was.
            for (int column = 0; column < count; ++column)
                ActivationLayer::apply(stage.activation, block.col(column).data(), block.col(column).data(), rows);
            continue;
        }
        const int outRows = static_cast<int>(stage.weights.rows());
        auto result = next->topLeftCorner(outRows, count);
        // noalias() writes the product straight into next, which is correct only because current
        // and next are different buffers.
        result.noalias() = stage.weights * current->topLeftCorner(rows, count);
        result.colwise() += stage.bias;
        std::swap(current, next);
        rows = outRows;
    }
    // Row 0 is the first output, the same one Model::forward() returns.
    Eigen::Map<Eigen::RowVectorXf>(output, count) = current->topLeftCorner(1, count);
}

} // namespace korva::nn
