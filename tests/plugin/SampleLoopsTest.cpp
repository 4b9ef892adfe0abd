// The per-block path's own copy, sum and scale loops stand in for the library's vector calls:
// same results to the bit, for every length and alignment, in place or between buffers.
#include <plugin/SampleLoops.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
std::vector<float> randomSamples (juce::Random& random, size_t count)
{
    std::vector<float> samples (count);

    for (auto& sample : samples)
        sample = (random.nextFloat() * 2.0f - 1.0f) * 3.0f;

    return samples;
}

bool sameBits (const float* a, const float* b, int count)
{
    return std::memcmp (a, b, sizeof (float) * static_cast<size_t> (count)) == 0;
}
} // namespace

TEST (SampleLoops, GiveTheLibraryVectorResultsForEveryLengthAndAlignment)
{
    constexpr float factor = 0.7071f;

    // Each case writes into `out` from the inputs a and b; "in place" cases read `out` itself.
    using Loop = std::function<void (float* out, const float* a, const float* b, int length)>;
    struct Case
    {
        const char* name;
        Loop ours, library;
    };

    const Case cases[] = {
        { "copy", [] (float* out, const float* a, const float*, int n) { sample_loops::copy (out, a, n); },
          [] (float* out, const float* a, const float*, int n) { juce::FloatVectorOperations::copy (out, a, n); } },
        { "multiply", [] (float* out, const float* a, const float*, int n) { sample_loops::multiply (out, a, factor, n); },
          [] (float* out, const float* a, const float*, int n) { juce::FloatVectorOperations::multiply (out, a, factor, n); } },
        { "multiply in place", [] (float* out, const float*, const float*, int n) { sample_loops::multiply (out, out, factor, n); },
          [] (float* out, const float*, const float*, int n) { juce::FloatVectorOperations::multiply (out, factor, n); } },
        { "sum", [] (float* out, const float* a, const float* b, int n) { sample_loops::sum (out, a, b, n); },
          [] (float* out, const float* a, const float* b, int n) { juce::FloatVectorOperations::add (out, a, b, n); } },
        { "sum in place", [] (float* out, const float*, const float* b, int n) { sample_loops::sum (out, out, b, n); },
          [] (float* out, const float*, const float* b, int n) { juce::FloatVectorOperations::add (out, b, n); } },
    };

    juce::Random random (11);

    for (int length = 0; length <= 37; ++length)
        for (int offset = 0; offset < 4; ++offset)
        {
            const auto size = static_cast<size_t> (length + offset + 4);
            const auto first = randomSamples (random, size), second = randomSamples (random, size);
            auto ours = randomSamples (random, size);
            auto library = ours;

            // The cases run one after another on the same outputs, so in-place cases start
            // from what the case before left.
            for (const auto& loop : cases)
            {
                loop.ours (ours.data() + offset, first.data() + offset, second.data() + offset, length);
                loop.library (library.data() + offset, first.data() + offset, second.data() + offset, length);
                ASSERT_TRUE (sameBits (ours.data(), library.data(), static_cast<int> (size)))
                    << loop.name << ", length " << length << ", offset " << offset;
            }
        }
}
