// Model documents from anywhere: arbitrary text is either rejected by the JSON reader or
// the model parser (with ModelError, nothing else), or it loads and runs, giving finite
// output for ordinary input through the per-sample evaluation; every network that the
// block evaluator (the neural node's engine) accepts runs there too, over a block of
// exactly its length, so that a read past the block is caught.

#include "FuzzSupport.h"

#include <korva/nn/BlockEvaluator.h>
#include <korva/nn/ModelParser.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int samplesToRun = 64;

float testInput (int index)
{
    return 0.5f * std::sin (0.3f * static_cast<float> (index));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto document = nlohmann::json::parse (data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;

    std::unique_ptr<korva::nn::Model> model;
    try
    {
        model = korva::nn::parseModel (document, false);
    }
    catch (const korva::nn::ModelError&)
    {
        return 0; // rejected as promised
    }

    fuzz::require (model != nullptr, "a model that was not rejected exists");

    // Per sample, one frame of inputSize() values at a time.
    std::vector<float> frame (static_cast<std::size_t> (model->inputSize()));
    for (int index = 0; index < samplesToRun; ++index)
    {
        std::fill (frame.begin(), frame.end(), testInput (index));
        fuzz::require (std::isfinite (model->forward (frame.data())), "the network's output is finite");
    }

    std::unique_ptr<korva::nn::BlockEvaluator> evaluator;
    try
    {
        evaluator = std::make_unique<korva::nn::BlockEvaluator> (std::move (model));
    }
    catch (const korva::nn::ModelError&)
    {
        return 0; // a network that cannot run on audio is refused as promised
    }

    evaluator->reset();

    std::vector<float> block (samplesToRun), answers (samplesToRun);
    for (int index = 0; index < samplesToRun; ++index)
        block[static_cast<std::size_t> (index)] = testInput (index);

    evaluator->process (block.data(), answers.data(), samplesToRun);
    for (auto sample : answers)
        fuzz::require (std::isfinite (sample), "the block evaluator's output is finite");

    return 0;
}
