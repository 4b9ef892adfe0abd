/*
 * Turns a network into JSON text by appending to one string stream: the four relu layers in a
 * loop, then the linear output layer. Fitting and plotting parse this same text back, so the
 * values they evaluate have been through the number formatting here. Weights and biases must be
 * finite, since JSON has no form for infinity or NaN.
 */
#include "ModelWriter.h"

#include <cstdio>
#include <sstream>

namespace korva::train {

namespace {

std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

void writeBias(std::ostringstream& out, const Eigen::VectorXf& bias)
{
    out << "        [";
    for (Eigen::Index i = 0; i < bias.size(); ++i) out << (i ? ", " : "") << number(bias[i]);
    out << "]\n";
}

/** weights[0] of a layer, laid out [inputs][outputs] from an outputs x inputs matrix. */
void writeKernel(std::ostringstream& out, const Eigen::MatrixXf& weights, const char* indent)
{
    // Columns are inputs, so the first layer's 24 x 1 matrix gives one row of 24 numbers and the
    // output layer's 1 x 24 matrix gives 24 rows of one.
    for (Eigen::Index in = 0; in < weights.cols(); ++in) {
        out << indent << "[";
        for (Eigen::Index o = 0; o < weights.rows(); ++o) out << (o ? ", " : "") << number(weights(o, in));
        out << "]" << (in + 1 < weights.cols() ? "," : "") << "\n";
    }
}

} // namespace

std::string modelDocument(const Network& network)
{
    static constexpr int dilations[] = {1, 10, 100, 1000};
    std::ostringstream out;
    out << "{\n  \"in_shape\": [null, null, 1],\n  \"layers\": [\n";
    for (int layer = 0; layer < 4; ++layer) {
        out << "    {\n      \"type\": \"conv1d\",\n      \"activation\": \"relu\",\n"
            << "      \"shape\": [null, null, " << network.weights[layer].rows() << "],\n"
            << "      \"weights\": [\n        [[\n";
        writeKernel(out, network.weights[layer], "          ");
        out << "        ]],\n";
        writeBias(out, network.biases[layer]);
        out << "      ],\n      \"kernel_size\": [1],\n      \"dilation\": [" << dilations[layer] << "]\n    },\n";
    }
    // A dense kernel has no kernel-size dimension, so it sits one bracket less deep than the
    // conv1d kernels.
    out << "    {\n      \"type\": \"dense\",\n      \"activation\": \"\",\n      \"shape\": [null, null, 1],\n"
        << "      \"weights\": [\n        [\n";
    writeKernel(out, network.weights[4], "          ");
    out << "        ],\n";
    writeBias(out, network.biases[4]);
    out << "      ]\n    }\n  ]\n}\n";
    return out.str();
}

} // namespace korva::train
