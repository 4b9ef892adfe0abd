#pragma once

#include "TestModels.h"

#include <string>
#include <vector>

namespace korva::nn::test {

/** A small relu network (one input, eight hidden units, one output) whose weights depend
    on `seed`; `nudge` moves one weight by that many steps of 1/1024. */
inline std::string reluNetwork(int seed, int nudge = 0)
{
    std::string kernel, bias, output;
    for (int unit = 0; unit < 8; ++unit) {
        const auto weight = 0.25 * (unit + 1) * (unit % 2 ? -1.0 : 1.0) + 0.01 * seed + (unit == 3 ? nudge / 1024.0 : 0.0);
        kernel += (unit ? ", " : "") + std::to_string(weight);
        bias += (unit ? ", " : "") + std::to_string(0.1 * (unit - 4));
        output += std::string(unit ? ", " : "") + "[" + std::to_string(0.3 - 0.07 * unit) + "]";
    }
    return document(denseLayer(8, "relu", "[[" + kernel + "]]", "[" + bias + "]") + ", "
                    + denseLayer(1, "", "[" + output + "]", "[0.05]"));
}

/** Inputs from -4 to 4, evenly spaced. */
inline std::vector<float> sweep(int count)
{
    std::vector<float> inputs(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) inputs[static_cast<std::size_t>(i)] = -4.0f + 8.0f * static_cast<float>(i) / static_cast<float>(count - 1);
    return inputs;
}

} // namespace korva::nn::test
