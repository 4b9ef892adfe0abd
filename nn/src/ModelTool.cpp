/*
 * Implements a command-line tool that either lists a model or runs it over a file of raw float
 * samples. runModelTool() picks the mode from the number and position of the arguments, and both
 * modes obtain their model through loadModel(). Failures below it travel as exceptions and become
 * one message and exit status 1, while unrecognised arguments give the usage line and status 2.
 */
#include "korva/nn/ModelTool.h"

#include "korva/nn/BlockEvaluator.h"
#include "korva/nn/ModelParser.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace korva::nn {

namespace {

constexpr const char* usage = "usage: korva-model MODEL.json --info | korva-model MODEL.json IN.f32 OUT.f32 [--fast]";

constexpr const char* help =
    "Inspects a neural model file (Keras-style JSON) or runs it over raw audio.\n"
    "  MODEL.json --info             list the model's layers, parameter count and fast path\n"
    "  MODEL.json IN.f32 OUT.f32     run the model sample by sample over raw float32 samples\n"
    "  MODEL.json IN.f32 OUT.f32 --fast\n"
    "                                the same through the block evaluator's fast path\n"
    "  --help                        show this text\n"
    "  --version                     show the version\n";

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the whole file unaltered; binary mode matters because the sample reader depends on exact
// bytes and length.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError("cannot open " + path);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw ToolError("cannot read " + path);
    return bytes;
}

std::unique_ptr<Model> loadModel(const std::string& path, bool debug, std::ostream& listing)
{
    std::string text = readFile(path);
    // Model resources are stored NUL-terminated; the JSON ends there.
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw ToolError(path + ": not valid JSON: " + e.what());
    }
    // Parsing and model building are caught separately, so the message tells broken JSON from
    // valid JSON that describes an unusable model. Both gain the file path here.
    try {
        return parseModel(document, debug, listing);
    } catch (const ModelError& e) {
        throw ToolError(path + ": " + e.what());
    }
}

std::vector<float> readSamples(const std::string& path)
{
    const std::string bytes = readFile(path);
    if (bytes.size() % 4 != 0) throw ToolError(path + ": size is not a multiple of 4 bytes (raw float32 expected)");
    std::vector<float> samples(bytes.size() / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Assembles each value from its bytes, lowest first, so the file is little-endian whatever
        // the host's order. Bytes 00 00 80 3f become 0x3f800000, which is 1.0f. Going through
        // unsigned char prevents sign extension of bytes above 0x7f.
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
        const std::uint32_t bits = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
                                   | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        std::memcpy(&samples[i], &bits, 4);
    }
    return samples;
}

void writeSamples(const std::string& path, const std::vector<float>& samples)
{
    std::string bytes(samples.size() * 4, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        // The mirror image of readSamples(): byte k takes bits 8k to 8k + 7.
        for (int k = 0; k < 4; ++k) bytes[4 * i + static_cast<std::size_t>(k)] = static_cast<char>((bits >> (8 * k)) & 0xff);
    }
    std::ofstream file(path, std::ios::binary);
    // A failed open also ends here, as writing to such a stream fails. The explicit flush brings
    // out errors that buffering would otherwise delay until the destructor, where they would be
    // lost.
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush())
        throw ToolError("cannot write " + path);
}

const char* fastPathName(FastPath path)
{
    switch (path) {
    case FastPath::PiecewiseLinear: return "piecewise-linear";
    case FastPath::BlockMatrix: return "block matrix";
    case FastPath::None: break;
    }
    return "none";
}

int showInfo(const std::string& modelPath, std::ostream& out)
{
    // The true makes the parser print the layers to out while it reads them, ahead of the totals
    // below.
    auto model = loadModel(modelPath, true, out);
    out << "parameters: " << model->parameterCount() << '\n';
    if (model->inputSize() == 1) {
        // The evaluator takes over the model, so everything needed from it must be read before
        // this line. Models with several inputs get no fast-path line.
        BlockEvaluator evaluator(std::move(model));
        out << "fast path: " << fastPathName(evaluator.fastPath());
        if (evaluator.fastPath() == FastPath::PiecewiseLinear) out << " (" << evaluator.pieceCount() << " pieces)";
        if (evaluator.fastPath() == FastPath::None) out << " (" << evaluator.reason() << ")";
        out << '\n';
    }
    return 0;
}

int runOverFile(const std::string& modelPath, const std::string& inputPath, const std::string& outputPath, bool fast)
{
    auto model = loadModel(modelPath, false, std::cout);
    const std::vector<float> input = readSamples(inputPath);
    // Samples are interleaved by frame, one value per model input: 12 samples for a 3-input model
    // make 4 frames and 4 output values. It is copied here because the model may be moved away
    // below.
    const auto frameSize = static_cast<std::size_t>(model->inputSize());
    if (input.size() % frameSize != 0)
        throw ToolError(inputPath + ": " + std::to_string(input.size()) + " samples do not divide into frames of "
                        + std::to_string(frameSize) + " inputs");
    if (fast && frameSize != 1) throw ToolError("--fast needs a model with one input");

    std::vector<float> output(input.size() / frameSize);
    // Starts the layers from their initial state before the first frame, on both paths.
    model->reset();
    if (fast) {
        BlockEvaluator evaluator(std::move(model));
        evaluator.process(input.data(), output.data(), static_cast<int>(output.size()));
    } else {
        // Frames go through in file order, because recurrent layers depend on what came before.
        // Only the model's first output is kept for each frame.
        for (std::size_t frame = 0; frame < output.size(); ++frame)
            output[frame] = model->forward(input.data() + frame * frameSize);
    }
    writeSamples(outputPath, output);
    return 0;
}

} // namespace

int runModelTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    try {
        if (arguments.size() == 1 && arguments[0] == "--help") {
            out << usage << '\n' << help;
            return 0;
        }
        if (arguments.size() == 2 && arguments[1] == "--info") return showInfo(arguments[0], out);
        // A fourth argument is accepted only if it is exactly "--fast", so the count alone then
        // tells whether it was given.
        if (arguments.size() == 3 || (arguments.size() == 4 && arguments[3] == "--fast"))
            return runOverFile(arguments[0], arguments[1], arguments[2], arguments.size() == 4);
        err << usage << '\n';
        return 2;
    } catch (const std::exception& e) {
        err << "korva-model: " << e.what() << '\n';
        return 1;
    }
}

} // namespace korva::nn
