// The six model resources: their layout, their numbers' count, and the
// properties the drive stage relies on.
#include "korva/nn/BlockEvaluator.h"
#include "korva/nn/ModelParser.h"
#include "korva/nn/PiecewiseLinear.h"

#include <gtest/gtest.h>
#include <support/SourcePaths.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace korva::nn {
namespace {

// Reads in binary so that the terminating NUL and the line ends arrive unchanged. A missing file
// is reported with EXPECT, since ASSERT cannot be used in a function that returns a value, and an
// empty string comes back.
std::string resourceBytes(int number)
{
    const std::string path = korva::testing::sourcePath("resources/models/gatesRel" + std::to_string(number) + ".json");
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/** The resource's text up to its terminating NUL. */
std::string resourceText(int number)
{
    const std::string bytes = resourceBytes(number);
    // Without a NUL, find() gives npos and the whole text is returned, so the other tests still
    // work and just the NUL test fails.
    return bytes.substr(0, bytes.find('\0'));
}

// Descends through nested arrays and counts the numeric leaves. Strings, nulls and objects count
// as zero.
std::size_t countNumbers(const nlohmann::ordered_json& value)
{
    if (value.is_number()) return 1;
    std::size_t count = 0;
    if (value.is_array())
        for (const auto& element : value) count += countNumbers(element);
    return count;
}

// Ties a drive-type slot to the resource it runs and to the level offset that the gain test
// expects of it.
struct Slot {
    int slot;
    int resource;
    double positionOffsetDb;
};

// Drive-type slot s runs resource gatesRel{4, 5, 3, 6, 2, 1}[s - 1].
const Slot slots[] = {{1, 4, -6.6}, {2, 5, -6.2}, {3, 3, -5.8}, {4, 6, -4.2}, {5, 2, -2.2}, {6, 1, 0.0}};

void PrintTo(const Slot& slot, std::ostream* out)
{
    *out << "slot " << slot.slot << ", gatesRel" << slot.resource;
}

class ShippedModel : public ::testing::TestWithParam<Slot> {
protected:
    // Parses afresh on each call, so every caller owns a separate model with its own state.
    std::unique_ptr<Model> load() const { return parseModel(nlohmann::json::parse(resourceText(GetParam().resource)), false); }
};

TEST_P(ShippedModel, EndsWithOneNulAfterTheJson)
{
    const std::string bytes = resourceBytes(GetParam().resource);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\0');
    // The first NUL being the last byte means there is exactly one.
    EXPECT_EQ(bytes.find('\0'), bytes.size() - 1);
}

TEST_P(ShippedModel, HasTheShippedArchitectureAndKeyOrder)
{
    // ordered_json keeps the keys as the file has them. The default json type sorts them, which
    // would hide the order checked below.
    const auto document = nlohmann::ordered_json::parse(resourceText(GetParam().resource));
    EXPECT_EQ(document["in_shape"], nlohmann::ordered_json::parse("[null, null, 1]"));
    const auto& layers = document["layers"];
    ASSERT_EQ(layers.size(), 5u);

    const int dilations[] = {1, 10, 100, 1000};
    std::size_t numbers = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& layer = layers[i];
        std::vector<std::string> keys;
        for (const auto& item : layer.items()) keys.push_back(item.key());
        numbers += countNumbers(layer["weights"]);
        if (i < 4) {
            EXPECT_EQ(keys, (std::vector<std::string>{"type", "activation", "shape", "weights", "kernel_size", "dilation"}));
            EXPECT_EQ(layer["type"], "conv1d");
            EXPECT_EQ(layer["activation"], "relu");
            EXPECT_EQ(layer["shape"], nlohmann::ordered_json::parse("[null, null, 24]"));
            EXPECT_EQ(layer["kernel_size"], nlohmann::ordered_json::parse("[1]"));
            EXPECT_EQ(layer["dilation"], nlohmann::ordered_json::array({dilations[i]}));
            EXPECT_EQ(layer["weights"][0].size(), 1u) << "one tap";
            // The first convolution reads the single input sample, the later ones the 24 channels
            // of the layer before.
            EXPECT_EQ(layer["weights"][0][0].size(), i == 0 ? 1u : 24u);
        } else {
            EXPECT_EQ(keys, (std::vector<std::string>{"type", "activation", "shape", "weights"}));
            EXPECT_EQ(layer["type"], "dense");
            EXPECT_EQ(layer["activation"], "");
            EXPECT_EQ(layer["shape"], nlohmann::ordered_json::parse("[null, null, 1]"));
        }
    }
    // 1*24 + 24 = 48 for the first convolution, 3 * (24*24 + 24) = 1800 for the other three and 24
    // + 1 = 25 for the dense layer, together 1873.
    EXPECT_EQ(numbers, 1873u);
    EXPECT_EQ(load()->parameterCount(), 1873u);
}

TEST_P(ShippedModel, MonotonicNearZeroAtZeroAndFlatBeyondTheRange)
{
    auto model = load();
    const auto function = compilePiecewiseLinear(*model);
    // Must stop the test here on failure, as the function is dereferenced from now on.
    ASSERT_TRUE(function.has_value());

    // Exact: every linear piece that reaches into [-4, 4] rises.
    for (std::size_t k = 0; k < function->pieceCount(); ++k) {
        // Piece k lies between breakpoints k-1 and k, so there is one breakpoint fewer than
        // pieces. The first and last piece are open-ended and have no entry to read on that side.
        const double low = k == 0 ? -INFINITY : function->breakpoints[k - 1];
        const double high = k + 1 == function->pieceCount() ? INFINITY : function->breakpoints[k];
        // Leaves out pieces that lie outside the range or merely touch its end; their slope may be
        // negative.
        if (high <= -4.0 || low >= 4.0) continue;
        EXPECT_GE(function->slopes[k], 0.0) << "piece " << k << " on [" << low << ", " << high << "]";
    }

    const float zero = 0.0f;
    EXPECT_LT(std::fabs(model->forward(&zero)), 1e-3f);

    // Bounded: far outside the working range the output stays within a
    // whisker of its value at the range's ends.
    const double top = function->evaluate(4.0), bottom = function->evaluate(-4.0);
    EXPECT_LT(top - bottom, 2.0);
    for (double far : {100.0, 1e4}) {
        EXPECT_LT(std::fabs(function->evaluate(far) - top), 0.05 * (top - bottom)) << far;
        EXPECT_LT(std::fabs(function->evaluate(-far) - bottom), 0.05 * (top - bottom)) << -far;
    }
}

// Measures the gain by running one full sine period through the network and projecting the output
// onto the same sine.
TEST_P(ShippedModel, SmallSignalGainMatchesTheSlotsLevelCompensation)
{
    // At default settings a -18 dBFS sine reaches the network at 0.002; the
    // output gain expects a small-signal gain of 10^((6 + offset + 4.2) / 20).
    auto model = load();
    constexpr int steps = 480;
    constexpr double amplitude = 0.002;
    double fundamental = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double phase = 2.0 * M_PI * i / steps;
        const float x = static_cast<float>(amplitude * std::sin(phase));
        // For an output g*amplitude*sin(phase) the products sum to g*amplitude, because sin²
        // averages one half over a whole period. A constant offset in the output cancels out.
        fundamental += model->forward(&x) * std::sin(phase) * 2.0 / steps;
    }
    // Slot 6 with offset 0 expects 10^(10.2/20), about 3.24; slot 1 with offset -6.6 expects
    // 10^(3.6/20), about 1.51.
    const double expected = std::pow(10.0, (6.0 + GetParam().positionOffsetDb + 4.2) / 20.0);
    // The rest of the chain may add a little; the network itself stays well inside +-1.5 dB.
    EXPECT_NEAR(20.0 * std::log10(fundamental / amplitude / expected), 0.0, 0.5);
}

TEST_P(ShippedModel, FastPathMatchesThePerSamplePath)
{
    auto reference = load();
    BlockEvaluator evaluator(load());
    // If the evaluator had fallen back to another path, the comparison below would say nothing
    // about the piecewise-linear one.
    ASSERT_EQ(evaluator.fastPath(), FastPath::PiecewiseLinear);

    // A fixed seed per resource makes a failure repeatable.
    std::mt19937 random(static_cast<unsigned>(GetParam().resource));
    std::uniform_real_distribution<float> uniform(-4.0f, 4.0f);
    std::vector<float> inputs(100000);
    for (auto& x : inputs) x = uniform(random);
    // Adds 80001 evenly spaced points from -4 to 4 to the 100000 random ones.
    for (int i = -40000; i <= 40000; ++i) inputs.push_back(i * 1e-4f); // a fine sweep
    std::vector<float> fast(inputs.size());
    evaluator.process(inputs.data(), fast.data(), static_cast<int>(inputs.size()));

    // Keeps the largest error and checks it once, so a bad model gives one failure instead of
    // thousands.
    float worst = 0.0f;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        worst = std::max(worst, std::fabs(fast[i] - reference->forward(&inputs[i])));
    EXPECT_LE(worst, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(AllSlots, ShippedModel, ::testing::ValuesIn(slots),
                         [](const auto& testCase) {
                             // Gives names such as Slot1_gatesRel4. GoogleTest needs them unique
                             // and free of spaces and punctuation.
                             return "Slot" + std::to_string(testCase.param.slot) + "_gatesRel" + std::to_string(testCase.param.resource);
                         });

} // namespace
} // namespace korva::nn
