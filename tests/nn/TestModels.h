/*
 * Builds model documents as JSON text and parses them: layer texts, joined by commas, go into
 * document(), and its result into modelFrom(). Plain text lets tests write faulty documents too.
 */
#pragma once

#include "korva/nn/ModelParser.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace korva::nn::test {

inline std::unique_ptr<Model> modelFrom(const std::string& text)
{
    return parseModel(nlohmann::json::parse(text), false);
}

/** A dense layer object; weights as a JSON array text of [in][out]. */
inline std::string denseLayer(int outputs, const std::string& activation, const std::string& kernel,
                              const std::string& bias)
{
    // An empty bias text leaves the bias array out altogether.
    return R"({"type": "dense", "activation": ")" + activation + R"(", "shape": [null, null, )"
           + std::to_string(outputs) + R"(], "weights": [)" + kernel + (bias.empty() ? "" : ", " + bias) + "]}";
}

inline std::string document(const std::string& layers, int inputs = 1)
{
    return R"({"in_shape": [null, null, )" + std::to_string(inputs) + R"(], "layers": [)" + layers + "]}";
}

} // namespace korva::nn::test
