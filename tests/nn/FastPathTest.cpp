// The block evaluator must agree with the per-sample path: the compiled
// piecewise-linear form for scalar relu networks, whole-block matrix products
// for other memoryless networks, and plain per-sample evaluation otherwise.
#include "TestModels.h"

#include "korva/nn/BlockEvaluator.h"
#include "korva/nn/ModelError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace korva::nn {
namespace {

using test::document;
using test::modelFrom;

// Draws the values from the caller's generator and so advances it: adding or removing a call
// changes all weights drawn later from the same seed. std::to_string keeps six decimals, which
// does no harm to comparisons because both sides parse the same text.
std::string numberList(std::mt19937& random, int count, double spread)
{
    std::normal_distribution<double> normal(0.0, spread);
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::to_string(normal(random));
    return "[" + text + "]";
}

// One row for each input and one column for each unit of the layer, the order in which the layouts
// below write their weights.
std::string matrix(std::mt19937& random, int rows, int cols, double spread)
{
    std::string text;
    for (int r = 0; r < rows; ++r) text += (r ? ", " : "") + numberList(random, cols, spread);
    return "[" + text + "]";
}

/** The shipped layout (four single-tap conv1d relu layers and a dense
    output) with random weights. */
std::string randomShippedLayout(unsigned seed, const char* lastActivation = "")
{
    std::mt19937 random(seed);
    std::string layers;
    // With a kernel of one tap there is no earlier sample to reach, so these dilations add no
    // memory and the network can still be compiled to a function of one input.
    const int dilations[] = {1, 10, 100, 1000};
    for (int layer = 0; layer < 4; ++layer) {
        const int inputs = layer == 0 ? 1 : 24;
        // The additional bracket around the matrix is the kernel axis, of length 1 here. Dividing
        // the spread by the root of the input count, about 0.204 for 24 inputs, keeps the weighted
        // sums at a similar size from layer to layer. The trailing comma is needed because the
        // dense layer always follows.
        layers += R"({"type": "conv1d", "activation": "relu", "shape": [null, null, 24], "weights": [[)"
                  + matrix(random, inputs, 24, 1.0 / std::sqrt(inputs)) + "], " + numberList(random, 24, 0.3)
                  + R"(], "kernel_size": [1], "dilation": [)" + std::to_string(dilations[layer]) + "]},";
    }
    layers += R"({"type": "dense", "activation": ")" + std::string(lastActivation)
              + R"(", "shape": [null, null, 1], "weights": [)" + matrix(random, 24, 1, 0.2) + ", [0.1]]}";
    return document(layers);
}

std::vector<float> randomInputs(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-4.0f, 4.0f);
    std::vector<float> inputs(static_cast<std::size_t>(count));
    for (auto& x : inputs) x = uniform(random);
    return inputs;
}

/** Largest difference between the evaluator and per-sample forward(). */
float largestDifference(const std::string& text, const std::vector<float>& inputs, FastPath expectedPath)
{
    // The text is parsed twice so that each side has a model of its own. For a network with
    // memory, a shared one would have its state advanced by both paths.
    auto reference = modelFrom(text);
    BlockEvaluator evaluator(modelFrom(text));
    // EXPECT is used since ASSERT would need a function that returns void. The check matters
    // because the outputs could agree even when the evaluator had fallen back to another path.
    EXPECT_EQ(evaluator.fastPath(), expectedPath) << evaluator.reason();
    std::vector<float> fast(inputs.size());
    // The whole input goes through in one call, while the loop below steps the reference through
    // the same samples in the same order, as a network with memory requires.
    evaluator.process(inputs.data(), fast.data(), static_cast<int>(inputs.size()));
    float worst = 0.0f;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        worst = std::max(worst, std::fabs(fast[i] - reference->forward(&inputs[i])));
    return worst;
}

TEST(PiecewiseLinear, FindsBreakpointsSlopesAndOffsetsExactly)
{
    // y = relu(x - 1) - relu(-x - 2): x + 2 below -2, 0 up to 1, x - 1 above.
    auto model = modelFrom(document(R"(
        {"type": "dense", "activation": "relu", "shape": [2], "weights": [[[1, -1]], [-1, -2]]},
        {"type": "dense", "activation": "", "shape": [1], "weights": [[[1], [-1]]]})"));
    // Two breakpoints separate three pieces, each giving slope * x + offset. At x = -3 the first
    // piece gives -3 + 2 = -1, and the network gives relu(-4) - relu(1) = -1. The small whole
    // numbers are exact in double, so the checks need no tolerance.
    const auto function = compilePiecewiseLinear(*model);
    ASSERT_TRUE(function.has_value());
    EXPECT_EQ(function->breakpoints, (std::vector<double>{-2.0, 1.0}));
    EXPECT_EQ(function->slopes, (std::vector<double>{1.0, 0.0, 1.0}));
    EXPECT_EQ(function->offsets, (std::vector<double>{2.0, 0.0, -1.0}));
}

TEST(PiecewiseLinear, RefusesOtherNetworks)
{
    std::string whyNot;
    auto smooth = modelFrom(document(R"({"type": "dense", "activation": "tanh", "shape": [1], "weights": [[[1]]]})"));
    EXPECT_FALSE(compilePiecewiseLinear(*smooth, &whyNot).has_value());
    EXPECT_NE(whyNot.find("tanh"), std::string::npos) << whyNot;

    // The second argument of document sets the number of inputs. The network is linear, so having
    // two inputs is what rules it out, not its shape as a function.
    auto twoInputs = modelFrom(document(R"({"type": "dense", "shape": [1], "weights": [[[1], [1]]]})", 2));
    EXPECT_FALSE(compilePiecewiseLinear(*twoInputs, &whyNot).has_value());

    // Nothing but the limit of 4 stands in the way here: the same layout with other seeds takes
    // the piecewise-linear path in the tests below.
    auto tooManyPieces = modelFrom(randomShippedLayout(7));
    EXPECT_FALSE(compilePiecewiseLinear(*tooManyPieces, &whyNot, 4).has_value());
}

TEST(FastPath, RandomReluNetworksMatchThePerSamplePath)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        // Odd seeds get a linear output and even seeds a relu, four networks of each. The closing
        // relu adds kinks wherever the sum crosses zero, and the function stays piecewise linear.
        const auto text = randomShippedLayout(seed, seed % 2 ? "" : "relu");
        auto inputs = randomInputs(seed, 20000);
        // The ends of the range and values around 0.
        for (float x : {-4.0f, 4.0f, 0.0f, 1e-7f, -1e-7f, 1e-3f}) inputs.push_back(x);
        // A small tolerance is needed because one slope and offset round differently from sums
        // carried through five layers.
        EXPECT_LE(largestDifference(text, inputs, FastPath::PiecewiseLinear), 1e-5f) << "seed " << seed;
    }
}

TEST(FastPath, HitsEveryBreakpointExactly)
{
    // Inputs on and next to every breakpoint, where the table lookup is most
    // likely to pick the wrong piece.
    const auto text = randomShippedLayout(42);
    const auto function = compilePiecewiseLinear(*modelFrom(text));
    ASSERT_TRUE(function.has_value());
    // Keeps the test from passing on next to nothing, as the inputs are built from the breakpoints
    // alone.
    ASSERT_GT(function->breakpoints.size(), 10u);
    std::vector<float> inputs;
    for (double breakpoint : function->breakpoints) {
        // Rounding the double to float can land on either side of the breakpoint, so the next
        // float below and above are added to cover both pieces.
        const float x = static_cast<float>(breakpoint);
        inputs.insert(inputs.end(), {x, std::nextafter(x, -1e9f), std::nextafter(x, 1e9f)});
    }
    EXPECT_LE(largestDifference(text, inputs, FastPath::PiecewiseLinear), 1e-5f);
}

TEST(FastPath, SmoothMemorylessNetworksUseBlockMatrices)
{
    // The conv1d layer has one tap, so its dilation of 4 adds no memory. Softmax makes each output
    // depend on all three units of its step, so mixing up steps and units in the block would show
    // in the result.
    const std::string text = document(R"(
        {"type": "dense", "activation": "tanh", "shape": [null, null, 8], "weights": [[[1, -2, 3, 0.5, -0.25, 2, 1, -1]], [0, 0.5, 0, 0.1, 0, 0, -0.3, 0.2]]},
        {"type": "conv1d", "activation": "elu", "shape": [null, null, 3], "kernel_size": [1], "dilation": [4],
         "weights": [[[[1, 0, 0.5], [0, 1, 0.5], [1, 1, 0], [0.2, 0.1, 0], [0, 0, 1], [1, 0, 0], [0, 1, 0], [0.5, 0.5, 0.5]]], [0, 0, -1]]},
        {"type": "dense", "activation": "softmax", "shape": [null, null, 3], "weights": [[[1, 2, 0], [3, 4, 0], [5, 6, 1]], [0, 0, 0]]},
        {"type": "time-distributed-dense", "activation": "sigmoid", "shape": [null, null, 1], "weights": [[[2], [-1], [0.5]], [0.1]]})");
    // More than one chunk, and a ragged end.
    EXPECT_LE(largestDifference(text, randomInputs(3, 3 * BlockEvaluator::chunkSize + 17), FastPath::BlockMatrix), 1e-5f);
}

TEST(FastPath, NetworksWithMemoryKeepThePerSamplePath)
{
    // The convolution has two taps 3 samples apart and so needs its input from three steps back;
    // the gru and lstm carry a recurrent state.
    const std::string memories[] = {
        document(R"({"type": "conv1d", "activation": "relu", "shape": [1], "kernel_size": [2], "dilation": [3], "weights": [[[[0.5]], [[1]]], [0]]})"),
        document(R"({"type": "gru", "shape": [1], "weights": [[[0.5, -0.5, 1.0]], [[0.25, 0.5, -1.0]], [[0.1, 0.2, 0.3], [0.0, -0.1, 0.2]]]})"),
        document(R"({"type": "lstm", "shape": [1], "weights": [[[0.5, -0.25, 1.0, 0.75]], [[0.1, 0.2, -0.3, 0.4]], [0.0, 1.0, 0.1, -0.2]]})")};
    for (const auto& text : memories) {
        // Used only for the choice of path and its reason. largestDifference builds its own pair
        // of models, so the comparison starts from fresh state.
        BlockEvaluator evaluator(modelFrom(text));
        EXPECT_EQ(evaluator.fastPath(), FastPath::None);
        EXPECT_FALSE(evaluator.reason().empty());
        // Same outputs as per sample, state carried through the block.
        EXPECT_EQ(largestDifference(text, randomInputs(5, 500), FastPath::None), 0.0f);
    }
}

TEST(FastPath, ATwinRunsAsAnEvaluatorParsedAgainAndANetworkWithMemoryHasNone)
{
    const std::string smooth = document(R"(
        {"type": "dense", "activation": "tanh", "shape": [null, null, 4], "weights": [[[1, -2, 3, 0.5]], [0, 0.5, 0, 0.1]]},
        {"type": "dense", "activation": "", "shape": [null, null, 1], "weights": [[[1], [-1], [0.5], [2]], [0.1]]})");
    const std::string memory = document(
        R"({"type": "gru", "shape": [1], "weights": [[[0.5, -0.5, 1.0]], [[0.25, 0.5, -1.0]], [[0.1, 0.2, 0.3], [0.0, -0.1, 0.2]]]})");
    const struct {
        std::string text;
        FastPath path;
    } cases[] = {{randomShippedLayout(11), FastPath::PiecewiseLinear}, {smooth, FastPath::BlockMatrix}, {memory, FastPath::None}};

    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.path));
        BlockEvaluator original(modelFrom(c.text));
        ASSERT_EQ(original.fastPath(), c.path);
        auto twin = original.twin();
        // A network with memory must give no twin, and the rest of the loop would dereference a
        // null pointer.
        if (c.path == FastPath::None) {
            EXPECT_EQ(twin, nullptr);
            continue;
        }
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(twin->fastPath(), c.path);
        EXPECT_EQ(twin->smallSignalGain(), original.smallSignalGain());

        // The original works on other audio first: the twin's scratch is its own.
        const auto inputs = randomInputs(13, 2 * BlockEvaluator::chunkSize + 5);
        std::vector<float> originalOut(inputs.size()), twinOut(inputs.size()), parsedOut(inputs.size());
        const auto other = randomInputs(17, BlockEvaluator::chunkSize);
        std::vector<float> scratch(other.size());
        original.process(other.data(), scratch.data(), static_cast<int>(other.size()));
        // An evaluator that has processed nothing before gives the expected output, free of traces
        // from the other audio.
        BlockEvaluator parsed(modelFrom(c.text));
        twin->process(inputs.data(), twinOut.data(), static_cast<int>(inputs.size()));
        parsed.process(inputs.data(), parsedOut.data(), static_cast<int>(inputs.size()));
        // Runs last, after the original has handled other audio and its twin has run. Exact
        // equality with the fresh evaluator shows that neither left anything behind in it.
        original.process(inputs.data(), originalOut.data(), static_cast<int>(inputs.size()));
        EXPECT_EQ(twinOut, parsedOut);
        EXPECT_EQ(originalOut, parsedOut);
    }
}

TEST(FastPath, NetworksOfSeveralInputsAreRefused)
{
    // A block holds one value per step; a network of two inputs would read each
    // step's frame from the samples after it, and past the block at its end.
    try {
        BlockEvaluator evaluator(modelFrom(document(R"({"type": "dense", "shape": [1], "weights": [[[1], [1]]]})", 2)));
        // Reached only if the constructor returns. FAIL records the failure and leaves the test,
        // so a network accepted by mistake cannot pass unnoticed.
        FAIL() << "a network of two inputs was accepted";
    } catch (const ModelError& error) {
        EXPECT_NE(std::string(error.what()).find("takes 2 inputs"), std::string::npos) << error.what();
    }
}

TEST(FastPath, SmallSignalGainIsTheRmsOfTheSlopesAroundZero)
{
    // relu(2x + 1) - relu(x - 3): slope 2 around 0 (the first unit is active, the second not).
    BlockEvaluator piecewise(modelFrom(document(R"(
        {"type": "dense", "activation": "relu", "shape": [2], "weights": [[[2, 1]], [1, -3]]},
        {"type": "dense", "shape": [1], "weights": [[[1], [-1]], [0]]})")));
    ASSERT_EQ(piecewise.fastPath(), FastPath::PiecewiseLinear);
    // The kinks lie at -0.5 and 3, so the piece around 0 has the single slope 2. A missing gain
    // becomes 0 through value_or and fails the comparison instead of reading an empty optional.
    EXPECT_DOUBLE_EQ(piecewise.smallSignalGain().value_or(0.0), 2.0);

    // 3 tanh(x) + 1 has slope 3 at 0 and runs as matrices.
    BlockEvaluator smooth(modelFrom(document(R"(
        {"type": "dense", "activation": "tanh", "shape": [1], "weights": [[[1]], [0]]},
        {"type": "dense", "shape": [1], "weights": [[[3]], [1]]})")));
    ASSERT_EQ(smooth.fastPath(), FastPath::BlockMatrix);
    // The tolerance is there because tanh has its full slope only at 0 itself, whereas a linear
    // piece keeps one slope along its length.
    EXPECT_NEAR(smooth.smallSignalGain().value_or(0.0), 3.0, 1e-3);

    // relu(3x) - relu(-x): slope 1 below 0 and 3 above; a kink at 0 counts both sides.
    BlockEvaluator kinked(modelFrom(document(R"(
        {"type": "dense", "activation": "relu", "shape": [2], "weights": [[[3, -1]], [0, 0]]},
        {"type": "dense", "shape": [1], "weights": [[[1], [-1]], [0]]})")));
    ASSERT_EQ(kinked.fastPath(), FastPath::PiecewiseLinear);
    // The root of the mean square is sqrt((1 + 9) / 2) = sqrt(5), about 2.236; a plain average of
    // the two slopes would give 2.
    EXPECT_DOUBLE_EQ(kinked.smallSignalGain().value_or(0.0), std::sqrt(5.0));

    BlockEvaluator withMemory(modelFrom(document(
        R"({"type": "conv1d", "shape": [1], "kernel_size": [2], "dilation": [1], "weights": [[[[0.5]], [[1]]], [0]]})")));
    // With a second tap the output also depends on the previous sample, so the result has to be
    // empty rather than a number.
    EXPECT_FALSE(withMemory.smallSignalGain().has_value());
}

TEST(FastPath, InPlaceProcessingAndNonFiniteInputs)
{
    const auto text = randomShippedLayout(11);
    auto reference = modelFrom(text);
    BlockEvaluator evaluator(modelFrom(text));
    auto block = randomInputs(9, 1000);
    // Processing in place overwrites the block, and the reference still needs the untouched
    // inputs.
    const auto original = block;
    evaluator.process(block.data(), block.data(), static_cast<int>(block.size()));
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_NEAR(block[i], reference->forward(&original[i]), 1e-5f);

    const float infinity = std::numeric_limits<float>::infinity();
    // Values no ordinary table position exists for: NaN compares false with every breakpoint, and
    // the others lie far outside the range of -4 to 4 used elsewhere.
    float odd[] = {std::numeric_limits<float>::quiet_NaN(), infinity, -infinity, 1e30f, -1e30f};
    evaluator.process(odd, odd, 5);
    // Only the NaN result is checked, so that a bad input stays visible in the output; for the
    // other four the call just has to return.
    EXPECT_TRUE(std::isnan(odd[0]));
}

} // namespace
} // namespace korva::nn
