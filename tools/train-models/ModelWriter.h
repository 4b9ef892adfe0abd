#pragma once

#include "Network.h"

#include <string>

namespace korva::train {

/** Writes a network as a model document of the shipped layout: four conv1d
    layers (kernel 1, dilations 1, 10, 100, 1000, relu) and a dense output,
    keys in the order "type", "activation", "shape", "weights", then
    "kernel_size" and "dilation". Numbers carry nine significant digits, so
    every float reads back exactly. */
std::string modelDocument(const Network& network);

} // namespace korva::train
