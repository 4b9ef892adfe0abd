// Layer arithmetic against small cases worked out by hand.
#include "TestModels.h"

#include <gtest/gtest.h>

#include <vector>

namespace korva::nn {
namespace {

using test::denseLayer;
using test::document;
using test::modelFrom;

// Runs one step and copies all outputs, so the result survives later calls on the model. The input
// must hold as many values as the model takes; nothing here checks that.
std::vector<float> outputsOf(Model& model, std::vector<float> input)
{
    model.forward(input.data());
    return {model.outputs(), model.outputs() + model.outputSize()};
}

TEST(DenseLayer, ComputesWeightsTimesInputPlusBias)
{
    // W is [in][out]; y_o = sum_i x_i W[i][o] + b_o.
    for (const char* type : {"dense", "time-distributed-dense"}) {
        auto model = modelFrom(document(R"({"type": ")" + std::string(type) + R"(", "shape": [null, 3],
            "weights": [[[1, 2, 3], [4, 5, 6]], [0.5, -1, 0]]})", 2));
        // For the input (1, 2): 1*1 + 2*4 + 0.5 = 9.5, 1*2 + 2*5 - 1 = 11 and 1*3 + 2*6 + 0 = 15.
        // All are exact in float, which allows EXPECT_EQ.
        const std::vector<float> expected{9.5f, 11.0f, 15.0f};
        EXPECT_EQ(outputsOf(*model, {1.0f, 2.0f}), expected) << type;
        const float input[] = {1.0f, 2.0f};
        EXPECT_FLOAT_EQ(model->forward(input), 9.5f) << "forward returns the first output";
    }
}

TEST(DenseLayer, MissingBiasMeansZero)
{
    auto model = modelFrom(document(denseLayer(2, "", "[[1, 2], [3, 4]]", ""), 2));
    // Without a bias the sums stand alone: 1*1 + 2*3 = 7 and 1*2 + 2*4 = 10.
    const std::vector<float> expected{7.0f, 10.0f};
    EXPECT_EQ(outputsOf(*model, {1.0f, 2.0f}), expected);
}

struct ActivationCase {
    const char* name;
    std::vector<float> expected; // for the input (-1, 0, 2)
};

// gtest finds this overload through the namespace of its argument, so it must stay beside
// ActivationCase. Without it, failures would show the raw bytes of the struct.
void PrintTo(const ActivationCase& activation, std::ostream* out)
{
    *out << '"' << activation.name << '"';
}

class ActivationTest : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(ActivationTest, MatchesItsDefinition)
{
    const auto& param = GetParam();
    // Identity weights and zero bias hand the inputs to the activation unchanged. Three units at
    // once are needed for softmax, where each output depends on all inputs: the last is e^2 /
    // (e^-1 + 1 + e^2) = 0.8438.
    auto model = modelFrom(document(denseLayer(3, param.name, "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]", "[0, 0, 0]"), 3));
    const auto actual = outputsOf(*model, {-1.0f, 0.0f, 2.0f});
    // Fatal, because the loop indexes three elements.
    ASSERT_EQ(actual.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], param.expected[i], 1e-6f) << param.name << " " << i;
}

// gtest requires non-empty test names, so the case without an activation is listed as "none".
INSTANTIATE_TEST_SUITE_P(
    AllActivations, ActivationTest,
    ::testing::Values(ActivationCase{"relu", {0.0f, 0.0f, 2.0f}},
                      ActivationCase{"tanh", {-0.76159416f, 0.0f, 0.96402758f}},
                      ActivationCase{"sigmoid", {0.26894142f, 0.5f, 0.88079708f}},
                      ActivationCase{"elu", {-0.63212056f, 0.0f, 2.0f}},
                      ActivationCase{"softmax", {0.04201007f, 0.11419520f, 0.84379473f}},
                      ActivationCase{"", {-1.0f, 0.0f, 2.0f}}),
    [](const auto& testCase) { return std::string(*testCase.param.name ? testCase.param.name : "none"); });

TEST(Conv1DLayer, LastTapMultipliesTheCurrentSampleAndDilationSpacesTheTaps)
{
    // Two taps, dilation 2: y[n] = 10 x[n-2] + 1 x[n] + 0.5, zero history after reset.
    auto model = modelFrom(document(R"({"type": "conv1d", "activation": "", "shape": [null, null, 1],
        "weights": [[[[10]], [[1]]], [0.5]], "kernel_size": 2, "dilation": [2]})"));
    const float inputs[] = {1.0f, 2.0f, 3.0f, 4.0f};
    // The first two samples find only zeros two steps back. Then 10*1 + 3 + 0.5 = 13.5 and 10*2 +
    // 4 + 0.5 = 24.5.
    const float expected[] = {1.5f, 2.5f, 13.5f, 24.5f};
    for (int n = 0; n < 4; ++n) EXPECT_FLOAT_EQ(model->forward(&inputs[n]), expected[n]) << "sample " << n;

    // Had the history survived, the next output would be 10*3 + 5 + 0.5 = 35.5.
    model->reset();
    const float five = 5.0f;
    EXPECT_FLOAT_EQ(model->forward(&five), 5.5f) << "reset clears the history";
}

TEST(Conv1DLayer, SingleTapKeepsNoHistoryWhateverTheDilation)
{
    auto model = modelFrom(document(R"({"type": "conv1d", "activation": "", "shape": [null, null, 2],
        "weights": [[[[2, -1]]], [0.25, 0]], "kernel_size": [1], "dilation": [1000]})"));
    const float inputs[] = {3.0f, -7.0f, 3.0f};
    EXPECT_FLOAT_EQ(model->forward(&inputs[0]), 6.25f);
    EXPECT_FLOAT_EQ(model->outputs()[1], -3.0f);
    EXPECT_FLOAT_EQ(model->forward(&inputs[1]), -13.75f);
    // The first input again, after a different one: 2*3 + 0.25 = 6.25 both times shows that
    // nothing carried over.
    EXPECT_FLOAT_EQ(model->forward(&inputs[2]), 6.25f);
    EXPECT_FALSE(model->hasMemory());
}

TEST(GruLayer, TwoStepsOfOneUnit)
{
    // Gate blocks z, r, c; bias rows: input, recurrent. Expected values
    // worked through the update equations by hand (double precision).
    auto model = modelFrom(document(R"({"type": "gru", "activation": "tanh", "shape": [null, null, 1],
        "weights": [[[0.5, -0.5, 1.0]], [[0.25, 0.5, -1.0]], [[0.1, 0.2, 0.3], [0.0, -0.1, 0.2]]]})"));
    const float first = 1.0f, second = -1.0f;
    // From a zero state: z = sigmoid(0.6) = 0.6457, r = sigmoid(-0.4) = 0.4013, c = tanh(1.3 +
    // 0.4013 * 0.2) = 0.8810, and the output is (1 - z) * c = 0.3122. The recurrent bias of c is
    // scaled by r, along with the recurrent term.
    EXPECT_NEAR(model->forward(&first), 0.312180347f, 1e-6f);
    // The recurrent weights first count here, since they multiplied a zero state in the step
    // before.
    EXPECT_NEAR(model->forward(&second), -0.246040560f, 1e-6f);
    model->reset();
    EXPECT_NEAR(model->forward(&first), 0.312180347f, 1e-6f) << "reset clears the state";
}

TEST(LstmLayer, TwoStepsOfOneUnit)
{
    // Gate blocks i, f, g, o.
    auto model = modelFrom(document(R"({"type": "lstm", "shape": [null, null, 1],
        "weights": [[[0.5, -0.25, 1.0, 0.75]], [[0.1, 0.2, -0.3, 0.4]], [0.0, 1.0, 0.1, -0.2]]})"));
    const float first = 1.0f, second = -0.5f;
    // i = sigmoid(0.5) = 0.6225 and g = tanh(1.1) = 0.8005 give the cell 0.4983; with o =
    // sigmoid(0.55) = 0.6341 the output is o * tanh(0.4983) = 0.2922. The forget gate f scales an
    // empty cell here, so only the second step can reveal an error in it.
    EXPECT_NEAR(model->forward(&first), 0.292185510f, 1e-6f);
    EXPECT_NEAR(model->forward(&second), 0.069051885f, 1e-6f);
    model->reset();
    EXPECT_NEAR(model->forward(&first), 0.292185510f, 1e-6f) << "reset clears hidden and cell state";
}

} // namespace
} // namespace korva::nn
