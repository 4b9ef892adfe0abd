// Reading model documents: the debug listing, skipped layer types and the
// errors for documents that cannot give a sound network.
#include "TestModels.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korva::nn {
namespace {

using test::denseLayer;
using test::document;
using test::modelFrom;

// The batchnorm entry is the unsupported type here: it is listed but builds no layer. Its width of
// 7 must not become the input width of what follows, because the dense layer has two weight rows
// to match the two conv1d outputs. Weights read as [tap][input][output] for conv1d and
// [input][output] for dense, each followed by a bias array.
const std::string listedModel = document(R"(
    {"type": "conv1d", "activation": "relu", "shape": [null, null, 2],
     "weights": [[[[1, -1]]], [0, 0]], "kernel_size": [1], "dilation": [10]},
    {"type": "batchnorm", "shape": [null, null, 7], "weights": []},
    {"type": "dense", "activation": "", "shape": [null, null, 1], "weights": [[[2], [3]], [1]]})");

// The expected text pins two details: a skipped layer still gets its type and size lines, and the
// dense layer's empty activation name gives no activation line, just like a missing one.
TEST(ModelListing, PrintsDimensionsLayersAndActivationsOnStandardOutput)
{
    ::testing::internal::CaptureStdout();
    auto model = parseModel(nlohmann::json::parse(listedModel), true);
    // Ends the capture begun above, so the parse has to happen between the two calls.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "# dimensions: 1\n"
              "Layer: conv1d\n"
              "  Dims: 2\n"
              "  activation: relu\n"
              "Layer: batchnorm\n"
              "  Dims: 7\n"
              "Layer: dense\n"
              "  Dims: 1\n");
}

// Uses the same document as the listing test, so the debug flag is the one difference between full
// output and none.
TEST(ModelListing, SilentWithoutDebug)
{
    ::testing::internal::CaptureStdout();
    parseModel(nlohmann::json::parse(listedModel), false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(ModelParser, UnknownLayerTypeIsSkippedAndTheDataPassesOn)
{
    // With one tap the dilation of 10 has no effect: each output depends on the current sample
    // alone, so the two forward() calls below do not influence each other.
    auto model = modelFrom(listedModel);
    ASSERT_EQ(model->layers().size(), 3u) << "conv1d, its relu and the dense layer";
    const float input = 1.5f; // relu gives (1.5, 0); dense 2*1.5 + 3*0 + 1
    EXPECT_FLOAT_EQ(model->forward(&input), 4.0f);
    const float negative = -2.0f; // relu gives (0, 2)
    // The convolution gives (-2, 2), relu turns it into (0, 2), and the dense layer computes 2*0 +
    // 3*2 + 1 = 7.
    EXPECT_FLOAT_EQ(model->forward(&negative), 7.0f);
    // The convolution has 1*1*2 weights and 2 biases, the dense layer 2 weights and 1 bias. The
    // relu and the skipped entry add nothing.
    EXPECT_EQ(model->parameterCount(), 4u + 3u);
}

// One row of the table below. The name also becomes the test's name, so it must be unique and made
// of letters and digits. The text must be well-formed JSON, since the faults tested here are in
// the content and not in the syntax.
struct BrokenDocument {
    const char* name;
    std::string text;
    const char* messagePart;
};

// GoogleTest finds this overload through the namespace of BrokenDocument and uses it to print the
// parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const BrokenDocument& document, std::ostream* out)
{
    *out << document.name;
}

class BrokenDocumentTest : public ::testing::TestWithParam<BrokenDocument> {};

// Checks by substring, so a row may leave out the leading layer location when another row already
// covers it.
TEST_P(BrokenDocumentTest, ThrowsNamingTheLayerAndTheFault)
{
    const auto& param = GetParam();
    // Parsed outside the try block: a typing error in a row's JSON then escapes as an exception
    // and fails the test, instead of being compared with the expected message.
    const auto parsed = nlohmann::json::parse(param.text);
    try {
        parseModel(parsed, false);
        // FAIL() records the failure and returns from the test body, so it does not land in the
        // catch block below.
        FAIL() << "expected an error for " << param.name;
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find(param.messagePart), std::string::npos)
            << "message was: " << error.what();
    }
}

// Builds a relu conv1d layer with one output. The arguments are pasted in as raw JSON text, which
// lets a row pass an empty array, a bare number or a wrong count of weight arrays.
std::string conv(const std::string& kernelSize, const std::string& dilation, const std::string& weights)
{
    return R"({"type": "conv1d", "activation": "relu", "shape": [null, null, 1], "kernel_size": )" + kernelSize
           + R"(, "dilation": )" + dilation + R"(, "weights": )" + weights + "}";
}

// The first two of a GRU layer's three weight arrays, for one input and one output: three numbers
// per row in each. There is no enclosing bracket, so a row can append its own bias array and close
// the list.
const std::string gruWeights1x1 = R"([[0.5, -0.5, 1.0]], [[0.25, 0.5, -1.0]])";

// Faults of the whole document are reported under "model:", faults of a layer under its index and,
// once known, its type. Unless a row passes a second argument, document() declares one input;
// DenseTooFewRows asks for 2 and so finds one row missing. SecondLayerWrongInputs shows the width
// being carried along: the first layer has 2 outputs, the second brings 3 rows. The 1e39 weight is
// a valid double but above the float maximum of about 3.4e38. In ConvHistoryTooLong, 300 taps
// spaced 65536 apart reach back 299 * 65536 = 19,595,264 samples.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenDocumentTest,
    ::testing::Values(
        BrokenDocument{"NotAnObject", "[1, 2]", "model: the document is not a JSON object"},
        BrokenDocument{"MissingInShape", R"({"layers": [{"type": "dense"}]})", "model: \"in_shape\" is missing or not an array"},
        BrokenDocument{"InShapeNotArray", R"({"in_shape": 1, "layers": []})", "model: \"in_shape\" is missing or not an array"},
        BrokenDocument{"InShapeNull", R"({"in_shape": [null, null, null], "layers": []})", "model: \"in_shape\" must end in a number"},
        BrokenDocument{"MissingLayers", R"({"in_shape": [1]})", "model: \"layers\" is missing or not an array"},
        BrokenDocument{"LayersNotArray", R"({"in_shape": [1], "layers": {}})", "model: \"layers\" is missing or not an array"},
        BrokenDocument{"NoLayers", document(""), "model: \"layers\" is empty"},
        BrokenDocument{"OnlyUnknownLayers", document(R"({"type": "flatten", "shape": [1], "weights": []})"), "none of the layers has a supported type"},
        BrokenDocument{"LayerNotObject", document("5"), "layers[0]: is not an object"},
        BrokenDocument{"MissingType", document(R"({"shape": [1], "weights": []})"), "layers[0]: \"type\" is missing"},
        BrokenDocument{"MissingShape", document(R"({"type": "dense", "weights": [[[1]]]})"), "layers[0] (dense): \"shape\" is missing"},
        BrokenDocument{"ZeroShape", document(R"({"type": "dense", "shape": [null, 0], "weights": []})"), "layers[0] (dense): \"shape\" must be a whole number"},
        BrokenDocument{"FractionalShape", document(R"({"type": "dense", "shape": [2.5], "weights": []})"), "\"shape\" must be a whole number"},
        BrokenDocument{"MissingWeights", document(R"({"type": "dense", "shape": [1]})"), "layers[0] (dense): \"weights\" is missing"},
        BrokenDocument{"UnknownActivation", document(denseLayer(1, "swish", "[[1]]", "[0]")), "layers[0] (dense): unknown activation \"swish\""},
        BrokenDocument{"ActivationNotString", document(R"({"type": "dense", "activation": 3, "shape": [1], "weights": [[[1]]]})"), "\"activation\" must be a string"},
        BrokenDocument{"DenseTooFewRows", document(denseLayer(1, "", "[[1]]", "[0]"), 2), "layers[0] (dense): weights[0] has 1 entries, expected 2"},
        BrokenDocument{"DenseTooManyColumns", document(denseLayer(1, "", "[[1, 2]]", "[0]")), "weights[0][0] has 2 entries, expected 1"},
        BrokenDocument{"DenseBiasTooLong", document(denseLayer(1, "", "[[1]]", "[0, 1]")), "weights[1] has 2 entries, expected 1"},
        BrokenDocument{"DenseStringWeight", document(denseLayer(1, "", R"([["a"]])", "[0]")), "weights[0][0][0] must be a number, found string"},
        BrokenDocument{"DenseNullWeight", document(denseLayer(1, "", "[[null]]", "[0]")), "weights[0][0][0] must be a number, found null"},
        BrokenDocument{"DenseBooleanBias", document(denseLayer(1, "", "[[1]]", "[true]")), "weights[1][0] must be a number, found boolean"},
        BrokenDocument{"DenseHugeWeight", document(denseLayer(1, "", "[[1e39]]", "[0]")), "out of range for a float"},
        BrokenDocument{"DenseNoWeightArrays", document(R"({"type": "dense", "shape": [1], "weights": []})"), "\"weights\" holds 0 arrays, expected 1 or 2"},
        BrokenDocument{"DenseExtraWeightArray", document(denseLayer(1, "", "[[1]]", "[0], [0]")), "\"weights\" holds 3 arrays, expected 1 or 2"},
        BrokenDocument{"SecondLayerWrongInputs", document(denseLayer(2, "relu", "[[1, 1]]", "[0, 0]") + "," + denseLayer(1, "", "[[1], [1], [1]]", "[0]")), "layers[1] (dense): weights[0] has 3 entries, expected 2"},
        BrokenDocument{"ConvMissingBias", document(conv("[1]", "[1]", "[[[[1]]]]")), "layers[0] (conv1d): \"weights\" holds 1 arrays, expected 2"},
        BrokenDocument{"ConvTapsMismatch", document(conv("[2]", "[1]", "[[[[1]]], [0]]")), "weights[0] has 1 entries, expected 2"},
        BrokenDocument{"ConvMissingKernelSize", document(R"({"type": "conv1d", "shape": [1], "dilation": [1], "weights": [[[[1]]], [0]]})"), "\"kernel_size\" is missing"},
        BrokenDocument{"ConvZeroDilation", document(conv("[1]", "[0]", "[[[[1]]], [0]]")), "\"dilation\" must be a whole number"},
        BrokenDocument{"ConvEmptyKernelSize", document(conv("[]", "[1]", "[[[[1]]], [0]]")), "\"kernel_size\" is an empty array"},
        BrokenDocument{"ConvHistoryTooLong", document(conv("[300]", "65536", "[[[[1]]], [0]]")), "history longer than supported"},
        BrokenDocument{"GruOneDimensionalBias", document(R"({"type": "gru", "shape": [1], "weights": [)" + gruWeights1x1 + R"(, [0, 0, 0]]})"), "layers[0] (gru): weights[2] is a one-dimensional bias"},
        BrokenDocument{"GruRecurrentWrongShape", document(R"({"type": "gru", "shape": [1], "weights": [[[0.5, -0.5, 1.0]], [[1, 2]], [[0, 0, 0], [0, 0, 0]]]})"), "weights[1][0] has 2 entries, expected 3"},
        BrokenDocument{"GruBiasOneRow", document(R"({"type": "gru", "shape": [1], "weights": [)" + gruWeights1x1 + R"(, [[0, 0, 0]]]})"), "weights[2] has 1 entries, expected 2"},
        BrokenDocument{"LstmBiasWrongSize", document(R"({"type": "lstm", "shape": [1], "weights": [[[1, 1, 1, 1]], [[1, 1, 1, 1]], [0, 0, 0]]})"), "layers[0] (lstm): weights[2] has 3 entries, expected 4"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The table test catches any std::exception, so the concrete type callers can catch is pinned
// here.
TEST(ModelParser, ErrorsAreModelErrors)
{
    EXPECT_THROW(modelFrom(document(denseLayer(1, "swish", "[[1]]", "[0]"))), ModelError);
}

} // namespace
} // namespace korva::nn
