// Every evaluator of one network shares one compiled table: built once per process, the
// same to the bit as a table of its own, and freed with its last user.
#include "SharedFormsModels.h"

#include "korva/nn/BlockEvaluator.h"
#include "korva/nn/PiecewiseLinear.h"
#include "korva/nn/SharedPiecewiseLinear.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korva::nn {
namespace {

std::vector<float> outputOf(BlockEvaluator& evaluator, const std::vector<float>& inputs)
{
    std::vector<float> outputs(inputs.size());
    evaluator.process(inputs.data(), outputs.data(), static_cast<int>(inputs.size()));
    return outputs;
}

TEST(SharedForms, EvaluatorsOfOneNetworkShareOneTableAndTheLastOneFreesIt)
{
    const auto before = livePiecewiseLinearForms();
    const auto inputs = test::sweep(4001);

    auto first = std::make_unique<BlockEvaluator>(test::modelFrom(test::reluNetwork(0)));
    auto second = std::make_unique<BlockEvaluator>(test::modelFrom(test::reluNetwork(0)));
    ASSERT_EQ(first->fastPath(), FastPath::PiecewiseLinear) << first->reason();
    EXPECT_EQ(livePiecewiseLinearForms(), before + 1) << "one table for both";

    // The shared table answers as a table built for this evaluator alone, to the bit.
    const auto model = test::modelFrom(test::reluNetwork(0));
    const PiecewiseLinearTable own(*compilePiecewiseLinear(*model));
    std::vector<float> expected(inputs.size());
    own.process(inputs.data(), expected.data(), static_cast<int>(inputs.size()));
    EXPECT_EQ(outputOf(*first, inputs), expected);
    EXPECT_EQ(outputOf(*second, inputs), expected);

    // One weight one step away is another network with a table of its own.
    auto other = std::make_unique<BlockEvaluator>(test::modelFrom(test::reluNetwork(0, 1)));
    EXPECT_EQ(livePiecewiseLinearForms(), before + 2);
    EXPECT_NE(outputOf(*other, inputs), expected);

    first.reset();
    EXPECT_EQ(livePiecewiseLinearForms(), before + 2) << "the second evaluator still holds it";
    EXPECT_EQ(outputOf(*second, inputs), expected);
    second.reset();
    EXPECT_EQ(livePiecewiseLinearForms(), before + 1);
    other.reset();
    EXPECT_EQ(livePiecewiseLinearForms(), before);

    // Built again when wanted again.
    BlockEvaluator again(test::modelFrom(test::reluNetwork(0)));
    EXPECT_EQ(livePiecewiseLinearForms(), before + 1);
    EXPECT_EQ(outputOf(again, inputs), expected);
}

} // namespace
} // namespace korva::nn
