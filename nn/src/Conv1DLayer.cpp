/*
 * Computes a dilated convolution one sample per call, adding each tap's product to the bias. With
 * several taps, forward() keeps past inputs in a ring of columns that reset() clears.
 */
#include "korva/nn/Conv1DLayer.h"

#include <utility>

namespace korva::nn {

// taps must not be empty. The base class reads its sizes from the first matrix before taps is
// moved from.
Conv1DLayer::Conv1DLayer(std::vector<Eigen::MatrixXf> taps, Eigen::VectorXf bias, int dilation)
    : Layer(static_cast<int>(taps.front().cols()), static_cast<int>(taps.front().rows())),
      w(std::move(taps)), b(std::move(bias)), dil(dilation)
{
    if (kernelSize() > 1)
        history = Eigen::MatrixXf::Zero(inputSize(), (kernelSize() - 1) * dil + 1);
}

void Conv1DLayer::forward(const float* input, float* output) noexcept
{
    Eigen::Map<const Eigen::VectorXf> x(input, inputSize());
    Eigen::Map<Eigen::VectorXf> y(output, outputSize());
    y = b;
    if (kernelSize() == 1) {
        y.noalias() += w.front() * x;
        return;
    }

    const int length = static_cast<int>(history.cols());
    // Stored before the loop because the last tap, with delay 0, reads this column.
    history.col(writeColumn) = x;
    const int taps = kernelSize();
    for (int t = 0; t < taps; ++t) {
        const int delay = (taps - 1 - t) * dil;
        int column = writeColumn - delay;
        // No delay exceeds length - 1, so one wrap suffices: 3 taps with dilation 2 give length 5,
        // and column 1 - 4 = -3 becomes 2.
        if (column < 0) column += length;
        y.noalias() += w[static_cast<std::size_t>(t)] * history.col(column);
    }
    writeColumn = writeColumn + 1 == length ? 0 : writeColumn + 1;
}

void Conv1DLayer::reset() noexcept
{
    history.setZero();
    writeColumn = 0;
}

std::size_t Conv1DLayer::parameterCount() const noexcept
{
    std::size_t count = static_cast<std::size_t>(b.size());
    for (const auto& tapWeights : w) count += static_cast<std::size_t>(tapWeights.size());
    return count;
}

} // namespace korva::nn
