#pragma once

#include "korva/nn/Activation.h"
#include "korva/nn/Model.h"
#include "korva/nn/PiecewiseLinear.h"
#include "korva/nn/SharedPiecewiseLinear.h"

#include <Eigen/Core>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korva::nn {

enum class FastPath {
    None,            // per-sample evaluation through Model::forward
    PiecewiseLinear, // scalar relu network compiled to breakpoints and slopes
    BlockMatrix      // memoryless network, whole block through each layer at once
};

/** Runs a network of one input over a block of samples, each output being the
    network's first output for that sample. Picks the fastest exact evaluation
    the network allows when constructed; networks with memory (conv1d with
    more than one tap, gru, lstm) keep the per-sample path. process() never
    allocates. */
class BlockEvaluator {
public:
    /** Throws ModelError for a network of more than one input: a block of
        samples holds one value per time step, not a frame per step. */
    explicit BlockEvaluator(std::unique_ptr<Model> model);

    /** A second evaluator of the same network for another channel, made without parsing
        the network again; nullptr for a network with memory (the per-sample path), whose
        layers hold the state that each channel needs its own copy of. */
    std::unique_ptr<BlockEvaluator> twin() const;

    FastPath fastPath() const noexcept { return path; }
    /** Why the piecewise-linear form was not used; empty when it was. */
    const std::string& reason() const noexcept { return whyNot; }
    /** Linear pieces of the compiled form; 0 unless fastPath() is PiecewiseLinear. */
    std::size_t pieceCount() const noexcept { return compiled ? compiled->table.pieceCount() : 0; }
    /** The network's gain for a small signal around an input of 0: the root mean
        square of its slopes just below and just above 0 (they differ at a kink), for a
        memoryless network; nullopt for one with memory. */
    std::optional<double> smallSignalGain() const noexcept { return gainAtZero; }

    void reset() noexcept
    {
        if (network) network->reset();
    }
    /** input and output may be the same buffer. */
    void process(const float* input, float* output, int count) noexcept;

    /** Samples taken through the matrix path at a time. */
    static constexpr int chunkSize = 256;

private:
    struct Stage {
        bool isActivation = false;
        ActivationFunction activation = ActivationFunction::Relu;
        Eigen::MatrixXf weights;
        Eigen::VectorXf bias;
    };

    /** Everything but the network, which only the per-sample path keeps and twin() never copies. */
    BlockEvaluator(const BlockEvaluator& other);

    void processMatrices(const float* input, float* output, int count) noexcept;

    // Released once the piecewise-linear form is in hand: the form answers every sample, and
    // the weights would only hold memory in every instance.
    std::unique_ptr<Model> network;
    FastPath path = FastPath::None;
    std::string whyNot;
    std::optional<double> gainAtZero;
    // Shared with every other evaluator of the same network (read-only).
    std::shared_ptr<const CompiledPiecewiseLinear> compiled;
    std::vector<Stage> stages;
    Eigen::MatrixXf frameA, frameB;
};

} // namespace korva::nn
