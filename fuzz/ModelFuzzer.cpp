// Model documents from anywhere: arbitrary text is either rejected by the JSON reader or
// the model parser (with ModelError, nothing else), or it loads and runs, giving finite
// output for ordinary input through both the per-sample and the block evaluation.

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

    // Through the block evaluator, which networks of one input run in.
    if (model->inputSize() == 1)
    {
        korva::nn::BlockEvaluator evaluator (std::move (model));
        evaluator.reset();

        std::vector<float> block (samplesToRun);
        for (int index = 0; index < samplesToRun; ++index)
            block[static_cast<std::size_t> (index)] = testInput (index);

        evaluator.process (block.data(), block.data(), samplesToRun);
        for (auto sample : block)
            fuzz::require (std::isfinite (sample), "the block evaluator's output is finite");
    }

    return 0;
}
