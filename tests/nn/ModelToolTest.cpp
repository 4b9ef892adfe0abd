// The korva-model command line, driven through runModelTool.
#include "korva/nn/BlockEvaluator.h"
#include "korva/nn/ModelParser.h"
#include "korva/nn/ModelTool.h"

#include <gtest/gtest.h>
#include <support/SourcePaths.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace korva::nn {
namespace {

const std::string shippedModel = korva::testing::sourcePath("resources/models/gatesRel1.json");

// The name carries no process id, so test processes running in parallel share these files. That is
// why the writers below go through replaceFile.
std::string scratchPath(const std::string& name)
{
    return korva::testing::programFolder() + "/model-tool-" + name;
}

/** Writes beside the target and renames, so that test processes running in
    parallel never read a half-written file. */
void replaceFile(const std::string& path, const std::string& bytes)
{
    // The process id keeps two writers from sharing a temporary file. Staying in the target's
    // folder keeps the rename within one file system, where it replaces the target in a single
    // step.
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    // The stream is a temporary object, destroyed at the end of this statement, so the bytes are
    // flushed and the file closed before the rename.
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::rename(temporary.c_str(), path.c_str());
}

void writeText(const std::string& path, const std::string& text)
{
    replaceFile(path, text);
}

// Stores raw 32-bit floats, low byte first whatever the host's byte order. For example 1.0f has
// the bits 0x3f800000 and is written as 00 00 80 3f.
void writeFloats(const std::string& path, const std::vector<float>& values)
{
    std::ostringstream file;
    for (float value : values) {
        unsigned char bytes[4];
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        for (int k = 0; k < 4; ++k) bytes[k] = static_cast<unsigned char>(bits >> (8 * k)); // little-endian
        file.write(reinterpret_cast<const char*>(bytes), 4);
    }
    replaceFile(path, file.str());
}

// The inverse of writeFloats. A missing file gives an empty vector and a trailing partial value is
// dropped, so callers compare the size before the values.
std::vector<float> readFloats(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = 0;
        // The inner cast to unsigned char matters: where char is signed, a byte of 0x80 or more
        // would be sign-extended and set all the higher bits too.
        for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 * i + k])) << (8 * k);
        std::memcpy(&values[i], &bits, 4);
    }
    return values;
}

struct ToolRun {
    int exitCode;
    std::string out, err;
};

// Calls the tool inside the test process with string streams in place of the real output, so no
// child process is needed.
ToolRun run(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    const int code = runModelTool(arguments, out, err);
    return {code, out.str(), err.str()};
}

TEST(ModelTool, InfoPrintsTheListingAndParameterCount)
{
    const auto result = run({shippedModel, "--info"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Searching backwards from position 0 can match nowhere but at the start, so this tests that
    // the output begins with the listing.
    EXPECT_EQ(result.out.rfind("# dimensions: 1\nLayer: conv1d\n  Dims: 24\n  activation: relu\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("Layer: dense\n  Dims: 1\nparameters: 1873\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("fast path: piecewise-linear"), std::string::npos) << result.out;
}

TEST(ModelTool, RunsPerSampleAndFastWithTheSameResult)
{
    std::vector<float> input;
    // A sine of amplitude 0.3 with every seventh sample scaled by 8, reaching 2.4, so that
    // neighbouring samples exercise both small and large inputs.
    for (int i = 0; i < 5000; ++i) input.push_back(0.3f * std::sin(0.01f * static_cast<float>(i)) * (i % 7 == 0 ? 8.0f : 1.0f));
    writeFloats(scratchPath("in.f32"), input);

    ASSERT_EQ(run({shippedModel, scratchPath("in.f32"), scratchPath("plain.f32")}).exitCode, 0);
    ASSERT_EQ(run({shippedModel, scratchPath("in.f32"), scratchPath("fast.f32"), "--fast"}).exitCode, 0);
    const auto plain = readFloats(scratchPath("plain.f32"));
    const auto fast = readFloats(scratchPath("fast.f32"));
    ASSERT_EQ(plain.size(), input.size());
    ASSERT_EQ(fast.size(), input.size());

    std::ifstream file(shippedModel, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Passing c_str() ends the text at the first NUL. The resource file closes with one, which the
    // JSON parser would reject as trailing input if it got the whole string.
    auto model = parseModel(nlohmann::json::parse(text.c_str()), false);
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Exact equality is meant: the values pass through the file bit for bit. The fast path
        // evaluates the network in another form, so it is held to a tolerance instead.
        ASSERT_EQ(plain[i], model->forward(&input[i])) << i;
        ASSERT_NEAR(fast[i], plain[i], 1e-5f) << i;
    }
}

// The exit code separates two kinds of failure: 2 for a command line that does not fit the usage,
// 1 for a file that cannot be read, understood or written.
struct ToolError {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* messagePart;
};

void PrintTo(const ToolError& error, std::ostream* out)
{
    *out << error.name;
}

class ModelToolErrors : public ::testing::TestWithParam<ToolError> {
protected:
    // Runs once before the first case of the suite. The table also names nothing.json and
    // nothing.f32, which must never be created here, since their absence is what those cases test.
    static void SetUpTestSuite()
    {
        writeText(scratchPath("broken.json"), "{\"in_shape\": [1], \"layers\": [");
        writeText(scratchPath("bad-layer.json"),
                  R"({"in_shape": [1], "layers": [{"type": "dense", "activation": "swish", "shape": [1], "weights": [[[1]]]}]})");
        // Five bytes make one float and one byte left over.
        writeText(scratchPath("odd.f32"), "abcde");
        // Two inputs per frame against the three values in three.f32 leave half a frame, which the
        // FramesDoNotDivide case needs.
        writeText(scratchPath("two-inputs.json"), R"({"in_shape": [2], "layers": [{"type": "dense", "shape": [1], "weights": [[[1], [1]]]}]})");
        writeFloats(scratchPath("three.f32"), {1.0f, 2.0f, 3.0f});
    }
};

TEST_P(ModelToolErrors, ReportOneLineAndFail)
{
    const auto& param = GetParam();
    const auto result = run(param.arguments);
    EXPECT_EQ(result.exitCode, param.exitCode);
    EXPECT_NE(result.err.find(param.messagePart), std::string::npos) << result.err;
    // Exactly one newline: the report must be a single finished line, for the usage text as well.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// Each row has one thing wrong and is otherwise usable. UnwritableOutput, for instance, takes a
// good model and a whole number of samples, so the run gets as far as the output path.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelToolErrors,
    ::testing::Values(
        ToolError{"NoArguments", {}, 2, "usage: korva-model"},
        ToolError{"UnknownOption", {shippedModel, "--infos"}, 2, "usage: korva-model"},
        ToolError{"MissingModel", {scratchPath("nothing.json"), "--info"}, 1, "korva-model: cannot open"},
        ToolError{"NotJson", {scratchPath("broken.json"), "--info"}, 1, "not valid JSON"},
        ToolError{"BrokenLayer", {scratchPath("bad-layer.json"), "--info"}, 1, "layers[0] (dense): unknown activation"},
        ToolError{"MissingInput", {shippedModel, scratchPath("nothing.f32"), scratchPath("out.f32")}, 1, "cannot open"},
        ToolError{"TruncatedInput", {shippedModel, scratchPath("odd.f32"), scratchPath("out.f32")}, 1, "not a multiple of 4 bytes"},
        ToolError{"FramesDoNotDivide", {scratchPath("two-inputs.json"), scratchPath("three.f32"), scratchPath("out.f32")}, 1, "do not divide"},
        ToolError{"UnwritableOutput", {shippedModel, scratchPath("three.f32"), "/nonexistent-dir/out.f32"}, 1, "cannot write"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace korva::nn
