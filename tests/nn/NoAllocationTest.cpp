// forward(), reset() and block processing must not touch the heap: they run
// on the audio thread. Every allocation in this binary goes through the
// counting malloc below (operator new and Eigen both end in malloc).
#include "TestModels.h"

#include "korva/nn/BlockEvaluator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

// A sanitizer brings its own allocator; replacing malloc under it breaks the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVA_NN_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVA_NN_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef KORVA_NN_COUNT_ALLOCATIONS
#if defined(__GLIBC__)
#define KORVA_NN_COUNT_ALLOCATIONS 1
#else
#define KORVA_NN_COUNT_ALLOCATIONS 0
#endif
#endif

#if KORVA_NN_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void note()
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    note();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    note();
    *result = __libc_memalign(alignment, size);
    return *result ? 0 : 12;
}
void free(void* pointer)
{
    __libc_free(pointer);
}
}

namespace korva::nn {
namespace {

using test::document;
using test::modelFrom;

/** Counts heap allocations made while `work` runs. */
template <typename Work>
long allocationsDuring(Work&& work)
{
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations.load();
}

// Every layer type and activation, with history in the convolution.
const std::string everyLayer = document(R"(
    {"type": "conv1d", "activation": "elu", "shape": [null, null, 3], "kernel_size": [2], "dilation": [3],
     "weights": [[[[0.1, 0.2, 0.3]], [[0.3, -0.2, 0.1]]], [0, 0.1, 0]]},
    {"type": "gru", "shape": [null, null, 2],
     "weights": [[[0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [0.1, 0.2, 0.3, 0.4, 0.5, 0.6]],
                 [[0.1, 0.2, 0.3, 0.4, 0.5, 0.6], [0.6, 0.5, 0.4, 0.3, 0.2, 0.1]],
                 [[0, 0, 0, 0, 0, 0], [0.1, 0.1, 0.1, 0.1, 0.1, 0.1]]]},
    {"type": "lstm", "shape": [null, null, 1],
     "weights": [[[0.1, 0.2, 0.3, 0.4], [0.4, 0.3, 0.2, 0.1]], [[0.4, 0.3, 0.2, 0.1]], [0.1, 0.1, 0.1, 0.1]]},
    {"type": "dense", "activation": "tanh", "shape": [null, null, 3], "weights": [[[1, 2, 3]], [0, 0, 0]]},
    {"type": "time-distributed-dense", "activation": "softmax", "shape": [null, null, 2], "weights": [[[1, 2], [3, 4], [5, 6]], [0, 1]]},
    {"type": "dense", "activation": "sigmoid", "shape": [null, null, 2], "weights": [[[1, 0], [0, 1]], [0, 0]]},
    {"type": "dense", "activation": "relu", "shape": [null, null, 1], "weights": [[[1], [-1]], [0.5]]})");

TEST(NoAllocation, ForwardAndResetOfEveryLayerType)
{
    auto model = modelFrom(everyLayer);
    ASSERT_EQ(model->layers().size(), 12u);
    float sink = 0.0f;
    const long counted = allocationsDuring([&] {
        model->reset();
        for (int n = 0; n < 1000; ++n) {
            const float input = static_cast<float>(n % 17) * 0.1f - 0.8f;
            sink += model->forward(&input);
        }
        model->reset();
    });
    EXPECT_EQ(counted, 0);
    EXPECT_TRUE(sink == sink) << "the outputs were finite";
}

TEST(NoAllocation, BlockProcessingOnEveryPath)
{
    const std::string reluNet = document(R"(
        {"type": "dense", "activation": "relu", "shape": [null, null, 24], "weights": [[)" + [] {
            std::string row;
            for (int i = 0; i < 24; ++i) row += (i ? ", " : "") + std::to_string(0.1 * (i - 12));
            return "[" + row + "]]";
        }() + R"(]},
        {"type": "dense", "activation": "", "shape": [null, null, 1], "weights": [[)" + [] {
            std::string rows;
            for (int i = 0; i < 24; ++i) rows += std::string(i ? ", " : "") + "[" + std::to_string(0.05 * (i % 5)) + "]";
            return rows + "], [0.1]";
        }() + R"(]})");
    const std::string smoothNet = document(R"(
        {"type": "dense", "activation": "tanh", "shape": [null, null, 3], "weights": [[[1, -2, 3]], [0, 0.5, 0]]},
        {"type": "dense", "activation": "softmax", "shape": [null, null, 2], "weights": [[[1, 2], [3, 4], [5, 6]]]})");

    for (const auto& text : {reluNet, smoothNet, everyLayer}) {
        BlockEvaluator evaluator(modelFrom(text));
        std::vector<float> block(2048);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i % 101) * 0.08f - 4.0f;
        const long counted = allocationsDuring([&] {
            evaluator.reset();
            evaluator.process(block.data(), block.data(), static_cast<int>(block.size()));
        });
        EXPECT_EQ(counted, 0) << "fast path " << static_cast<int>(evaluator.fastPath());
    }
}

TEST(NoAllocation, CounterSeesAllocations)
{
    // Guards the two tests above against a counter that never fires.
    std::vector<float>* made = nullptr;
    EXPECT_GT(allocationsDuring([&] { made = new std::vector<float>(100); }), 0);
    delete made;
}

} // namespace
} // namespace korva::nn
#else
TEST(NoAllocation, NeedsGlibcWithoutSanitizer)
{
    GTEST_SKIP() << "allocation counting relies on glibc's __libc_malloc, which a sanitizer replaces";
}
#endif
