// Model documents from anywhere: arbitrary text is either rejected by the JSON reader or
// the model parser (with ModelError, nothing else), or it loads and runs, giving finite
// output for ordinary input through the per-sample evaluation; every network that the
// block evaluator (the neural node's engine) accepts runs there too, over a block of
// exactly its length, so that a read past the block is caught. The plain-document reader
// the plug-in reads its models with must read every text it takes on as nlohmann does.

#include "FuzzSupport.h"

#include <korva/nn/BlockEvaluator.h>
#include <korva/nn/JsonDocument.h>
#include <korva/nn/ModelParser.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int samplesToRun = 64;

float testInput (int index)
{
    return 0.5f * std::sin (0.3f * static_cast<float> (index));
}

/** The same value of the same type, numbers bit for bit (nlohmann's == takes 1 for 1.0). */
bool sameDocument (const nlohmann::json& a, const nlohmann::json& b)
{
    if (a.type() != b.type())
        return false;

    if (a.is_number_float())
    {
        const auto x = a.get<double>(), y = b.get<double>();
        return std::memcmp (&x, &y, sizeof x) == 0;
    }

    if (a.is_array())
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), sameDocument);

    if (a.is_object())
        return a.size() == b.size()
               && std::equal (a.items().begin(), a.items().end(), b.items().begin(),
                              [] (const auto& x, const auto& y) { return x.key() == y.key() && sameDocument (x.value(), y.value()); });

    return a == b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto document = nlohmann::json::parse (data, data + size, nullptr, false);
    const auto plain = korva::nn::readPlainJsonDocument ({ reinterpret_cast<const char*> (data), size });

    if (plain)
        fuzz::require (! document.is_discarded() && sameDocument (*plain, document),
                       "a document the plain reader takes on reads as nlohmann reads it");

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
