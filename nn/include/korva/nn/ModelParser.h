#pragma once

#include "korva/nn/Model.h"
#include "korva/nn/ModelError.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <memory>

namespace korva::nn {

/** Builds a network from a Keras-style model document ("in_shape" and
    "layers"). With debug on, writes the listing ("# dimensions: ", then per
    layer "Layer: ", "  Dims: " and "  activation: " lines) to `listing`.
    Throws ModelError naming the layer and the fault for any document that
    would not give a sound network. */
std::unique_ptr<Model> parseModel(const nlohmann::json& document, bool debug, std::ostream& listing);

/** Same, listing on standard output. */
std::unique_ptr<Model> parseModel(const nlohmann::json& document, bool debug);

} // namespace korva::nn
