// Nanoseconds per sample of the neural stage on a shipped model: the plain
// per-sample forward() and the block evaluator's fast path. Reported as the
// "per_sample" counter in seconds (one channel; the plug-in runs two).
#include "korva/nn/BlockEvaluator.h"
#include "korva/nn/ModelParser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr int blockSize = 512;

std::unique_ptr<korva::nn::Model> loadShipped(int number)
{
    std::ifstream file(std::string(KORVA_MODELS_DIR) + "/gatesRel" + std::to_string(number) + ".json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return korva::nn::parseModel(nlohmann::json::parse(text.c_str()), false);
}

/** Programme-like input at the levels the network sees: a few partials
    under a slow envelope, peaking near 0.2. */
std::vector<float> testSignal()
{
    std::vector<float> signal(48000);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        const double envelope = 0.02 + 0.18 * std::fabs(std::sin(2.0 * M_PI * 1.5 * t));
        signal[i] = static_cast<float>(envelope * (0.6 * std::sin(2.0 * M_PI * 110.0 * t) + 0.3 * std::sin(2.0 * M_PI * 440.0 * t)
                                                   + 0.1 * std::sin(2.0 * M_PI * 3150.0 * t)));
    }
    return signal;
}

void setPerSampleCounter(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * blockSize);
    // Seconds per sample: shown with an SI prefix, e.g. "3.1n" is 3.1 ns.
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

void NeuralStagePerSample(benchmark::State& state)
{
    auto model = loadShipped(static_cast<int>(state.range(0)));
    const auto signal = testSignal();
    std::vector<float> output(blockSize);
    std::size_t position = 0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) output[static_cast<std::size_t>(i)] = model->forward(&signal[position + static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(output.data());
        position = position + 2 * blockSize < signal.size() ? position + blockSize : 0;
    }
    setPerSampleCounter(state);
}

void NeuralStageFastPath(benchmark::State& state)
{
    korva::nn::BlockEvaluator evaluator(loadShipped(static_cast<int>(state.range(0))));
    if (evaluator.fastPath() != korva::nn::FastPath::PiecewiseLinear) state.SkipWithError("no piecewise-linear form");
    const auto signal = testSignal();
    std::vector<float> output(blockSize);
    std::size_t position = 0;
    for (auto _ : state) {
        evaluator.process(&signal[position], output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
        position = position + 2 * blockSize < signal.size() ? position + blockSize : 0;
    }
    setPerSampleCounter(state);
}

} // namespace

// Argument: the resource number; 4 is drive type 1, the default.
BENCHMARK(NeuralStagePerSample)->Arg(4)->Arg(1);
BENCHMARK(NeuralStageFastPath)->Arg(4)->Arg(1);
