// Evaluators of the same networks made and destroyed on several threads at once, as hosts
// create and delete instances from any thread: each gets the right table, and the last
// one out frees it (run under ThreadSanitizer in CI).
#include "SharedFormsModels.h"

#include "korva/nn/BlockEvaluator.h"
#include "korva/nn/SharedPiecewiseLinear.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace korva::nn {
namespace {

TEST(SharedFormsConcurrency, EvaluatorsMadeAndDestroyedOnManyThreadsGetTheirNetworksTable)
{
    constexpr int networks = 3, threads = 4, rounds = 30;
    const auto before = livePiecewiseLinearForms();
    const auto inputs = test::sweep(512);

    std::vector<std::vector<float>> expected;
    for (int network = 0; network < networks; ++network) {
        BlockEvaluator evaluator(test::modelFrom(test::reluNetwork(network)));
        expected.emplace_back(inputs.size());
        evaluator.process(inputs.data(), expected.back().data(), static_cast<int>(inputs.size()));
    }
    ASSERT_EQ(livePiecewiseLinearForms(), before);

    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<float> output(inputs.size());
            for (int round = 0; round < rounds; ++round) {
                const auto network = (t + round) % networks;
                BlockEvaluator evaluator(test::modelFrom(test::reluNetwork(network)));
                evaluator.process(inputs.data(), output.data(), static_cast<int>(inputs.size()));
                if (output != expected[static_cast<std::size_t>(network)]) ++wrong;
            }
        });
    for (auto& worker : workers) worker.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(livePiecewiseLinearForms(), before) << "every table freed with its last evaluator";
}

} // namespace
} // namespace korva::nn
