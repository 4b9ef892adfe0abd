// forward(), reset() and block processing must not touch the heap: they run
// on the audio thread. The test support interposes malloc, where operator new
// and Eigen both end.
#include "TestModels.h"

#include "korva/nn/BlockEvaluator.h"

#include <support/AllocationCounter.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace korva::nn {
namespace {

using test::document;
using test::modelFrom;

/** Counts heap allocations made while `work` runs. */
template <typename Work>
long allocationsDuring(Work&& work)
{
    // -1 satisfies neither the "equals 0" nor the "greater than 0" checks, so a missing counter
    // cannot pass for a result.
    if (!ScopedAllocationCounter::isAvailable())
        return -1;
    ScopedAllocationCounter counter;
    work();
    return static_cast<long>(counter.allocations());
}

class NoAllocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running.
        if (!ScopedAllocationCounter::isAvailable())
            GTEST_SKIP() << "a sanitizer owns the allocator in this build";
    }
};

// Every layer type and activation, with history in the convolution.
const std::string everyLayer = document(R"(
    {"type": "conv1d", "activation": "elu", "shape": [null, null, 3], "kernel_size": [2], "dilation": [3],
     "weights": [[[[0.1, 0.2, 0.3]], [[0.3, -0.2, 0.1]]], [0, 0.1, 0]]},
    {"type": "gru", "shape": [null, null, 2],
     "weights": [[[0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [0.1, 0.2, 0.3, 0.4, 0.5, 0.6]],
                 [[0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [0.6, 0.5, 0.4, 0.3, 0.2, 0.1]],
                 [[0, 0, 0, 0, 0, 0], [0.1, 0.1, 0.1, 0.1, 0.1, 0.1]]]},
    {"type": "lstm", "shape": [null, null, 1],
     "weights": [[[0.1, 0.2, 0.3, 0.4], [0.4, 0.3, 0.2, 0.1]], [[0.4, 0.3, 0.2, 0.1]], [0.1, 0.1, 0.1, 0.1]]},
    {"type": "dense", "activation": "tanh", "shape": [null, null, 3], "weights": [[[1, 2, 3]], [0, 0, 0]]},
    {"type": "time-distributed-dense", "activation": "softmax", "shape": [null, null, 2], "weights": [[[1, 2], [3, 4], [5, 6]], [0, 1]]},
    {"type": "dense", "activation": "sigmoid", "shape": [null, null, 2], "weights": [[[1, 0], [0, 1]], [0, 0]]},
    {"type": "dense", "activation": "relu", "shape": [null, null, 1], "weights": [[[1], [-1]], [0.5]]})");

// The model is built before counting starts, so its own allocations are not held against forward()
// and reset().
TEST_F(NoAllocation, ForwardAndResetOfEveryLayerType)
{
    auto model = modelFrom(everyLayer);
    // Seven layer entries plus five activations (elu, tanh, softmax, sigmoid, relu), each of which
    // is a layer of its own. The gru and lstm entries name none.
    ASSERT_EQ(model->layers().size(), 12u);
    float sink = 0.0f;
    const long counted = allocationsDuring([&] {
        model->reset();
        for (int n = 0; n < 1000; ++n) {
            // Steps through 17 values from -0.8 to 0.8, so both signs reach the activations.
            const float input = static_cast<float>(n % 17) * 0.1f - 0.8f;
            sink += model->forward(&input);
        }
        model->reset();
    });
    EXPECT_EQ(counted, 0);
    // NaN is the one value that differs from itself, and once it enters the sum it stays there.
    EXPECT_TRUE(sink == sink) << "the outputs were finite";
}

TEST_F(NoAllocation, BlockProcessingOnEveryPath)
{
    // The lambdas write out the weights and are called on the spot. The first layer gets one row
    // of 24 weights from -1.2 to 1.1 and no bias; the second gets 24 rows of one weight and a
    // bias, whose text the lambda supplies along with the closing bracket.
    const std::string reluNet = document(R"(
        {"type": "dense", "activation": "relu", "shape": [null, null, 24], "weights": [[)" + [] {
            std::string row;
            for (int i = 0; i < 24; ++i) row += (i ? ", " : "") + std::to_string(0.1 * (i - 12));
            return "[" + row + "]]";
        }() + R"(]},
        {"type": "dense", "activation": "", "shape": [null, null, 1], "weights": [[)" + [] {
            std::string rows;
            for (int i = 0; i < 24; ++i) rows += std::string(i ? ", " : "") + "[" + std::to_string(0.05 * (i % 5)) + "]";
            return rows + "], [0.1]";
        }() + R"(]})");
    // Tanh and softmax are curved, so this network has no exact piecewise-linear form, unlike the
    // relu one above.
    const std::string smoothNet = document(R"(
        {"type": "dense", "activation": "tanh", "shape": [null, null, 3], "weights": [[[1, -2, 3]], [0, 0.5, 0]]},
        {"type": "dense", "activation": "softmax", "shape": [null, null, 2], "weights": [[[1, 2], [3, 4], [5, 6]]]})");

    for (const auto& text : {reluNet, smoothNet, everyLayer}) {
        // Built outside the count, like the block below: setting up may allocate, processing may
        // not.
        BlockEvaluator evaluator(modelFrom(text));
        std::vector<float> block(2048);
        // Repeats a ramp of 101 values from -4 to 4.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i % 101) * 0.08f - 4.0f;
        const long counted = allocationsDuring([&] {
            evaluator.reset();
            // Input and output are the same buffer, so this also runs the evaluator in place.
            evaluator.process(block.data(), block.data(), static_cast<int>(block.size()));
        });
        EXPECT_EQ(counted, 0) << "fast path " << static_cast<int>(evaluator.fastPath());
    }
}

TEST_F(NoAllocation, CounterSeesAllocations)
{
    // Guards the two tests above against a counter that never fires.
    std::vector<float>* made = nullptr;
    // Both the vector object and its 100 floats come from the heap. The pointer lives outside the
    // lambda so that the vector can be deleted after the count has ended.
    EXPECT_GT(allocationsDuring([&] { made = new std::vector<float>(100); }), 0);
    delete made;
}

} // namespace
} // namespace korva::nn
