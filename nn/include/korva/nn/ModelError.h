#pragma once

#include <stdexcept>
#include <string>

namespace korva::nn {

/** Thrown when a model document cannot be turned into a runnable network.
    The message names the offending layer (as "layers[i]") and what is wrong. */
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace korva::nn
