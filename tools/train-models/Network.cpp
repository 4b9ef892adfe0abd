/*
 * Draws random starting weights for a network from a seed, and evaluates a network on a batch of
 * inputs. The order of the draws is part of the result: swapping two of them gives another network
 * for the same seed.
 */
#include "Network.h"

#include <cmath>
#include <random>

namespace korva::train {

namespace {

/** Portable normal deviates (std::normal_distribution differs between
    standard libraries, and the output must be reproducible). */
class Gaussian {
public:
    explicit Gaussian(std::uint64_t seed) : engine(seed) {}
    float uniform() { return static_cast<float>((engine() >> 11) * (1.0 / 9007199254740992.0)); }
    float normal()
    {
        // Box-Muller transform. The top 53 bits scaled by 2^-53 lie in [0, 1), so 1 minus that is
        // in (0, 1] and the logarithm never meets 0. Each deviate uses two draws.
        const double u1 = 1.0 - (engine() >> 11) * (1.0 / 9007199254740992.0);
        const double u2 = (engine() >> 11) * (1.0 / 9007199254740992.0);
        return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
    }

private:
    std::mt19937_64 engine;
};

} // namespace

Network Network::initial(std::uint64_t seed, float kinkSpread)
{
    Gaussian random(seed);
    Network net;
    net.weights[0].resize(width, 1);
    net.biases[0].resize(width);
    for (int k = 0; k < width; ++k) {
        const float sign = k % 2 == 0 ? 1.0f : -1.0f;
        const float gain = sign * (0.5f + random.uniform());
        const float kink = kinkSpread * (2.0f * random.uniform() - 1.0f);
        net.weights[0](k, 0) = gain;
        // Puts the unit's bend at x = kink: gain -0.8 and kink 0.1 give bias 0.08, so the relu is
        // active below 0.1. Alternating signs make units open to either side.
        net.biases[0][k] = -gain * kink;
    }
    // Scale sqrt(2/24), about 0.29, offsets the half of the signal that relu removes, so activity
    // neither fades nor grows much with depth.
    const float heScale = std::sqrt(2.0f / width);
    for (int layer = 1; layer < layerCount; ++layer) {
        const int rows = layer == layerCount - 1 ? 1 : width;
        net.weights[layer].resize(rows, width);
        net.biases[layer].resize(rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < width; ++c)
                net.weights[layer](r, c) = (layer == layerCount - 1 ? 0.1f : heScale) * random.normal();
            net.biases[layer][r] = layer == layerCount - 1 ? 0.0f : 0.05f;
        }
    }
    return net;
}

Eigen::RowVectorXf Network::evaluate(const Eigen::RowVectorXf& inputs) const
{
    // One column per input sample; the bias is added to each column.
    Eigen::MatrixXf activity = inputs;
    for (int layer = 0; layer < layerCount; ++layer) {
        Eigen::MatrixXf next = weights[layer] * activity;
        next.colwise() += biases[layer];
        if (layer < layerCount - 1) next = next.cwiseMax(0.0f);
        activity = std::move(next);
    }
    return activity.row(0);
}

} // namespace korva::train
