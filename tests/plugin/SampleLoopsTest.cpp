// The per-block path's own copy, sum and scale loops stand in for the library's vector calls:
// same results to the bit, for every length and alignment, in place or between buffers.
#include <plugin/SampleLoops.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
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
    juce::Random random (11);
    constexpr float factor = 0.7071f;

    for (int length = 0; length <= 37; ++length)
        for (int offset = 0; offset < 4; ++offset)
        {
            SCOPED_TRACE ("length " + std::to_string (length) + ", offset " + std::to_string (offset));
            const auto size = static_cast<size_t> (length + offset + 4);
            const auto first = randomSamples (random, size), second = randomSamples (random, size);
            const auto* a = first.data() + offset;
            const auto* b = second.data() + offset;

            std::vector<float> ours (size, -9.0f), library (size, -9.0f);
            sample_loops::copy (ours.data() + offset, a, length);
            juce::FloatVectorOperations::copy (library.data() + offset, a, length);
            ASSERT_TRUE (sameBits (ours.data(), library.data(), static_cast<int> (size))) << "copy";

            sample_loops::multiply (ours.data() + offset, a, factor, length);
            juce::FloatVectorOperations::multiply (library.data() + offset, a, factor, length);
            ASSERT_TRUE (sameBits (ours.data(), library.data(), static_cast<int> (size))) << "multiply";

            sample_loops::multiply (ours.data() + offset, ours.data() + offset, factor, length);
            juce::FloatVectorOperations::multiply (library.data() + offset, factor, length);
            ASSERT_TRUE (sameBits (ours.data(), library.data(), static_cast<int> (size))) << "multiply in place";

            sample_loops::sum (ours.data() + offset, a, b, length);
            juce::FloatVectorOperations::add (library.data() + offset, a, b, length);
            ASSERT_TRUE (sameBits (ours.data(), library.data(), static_cast<int> (size))) << "sum";

            sample_loops::sum (ours.data() + offset, ours.data() + offset, b, length);
            juce::FloatVectorOperations::add (library.data() + offset, b, length);
            ASSERT_TRUE (sameBits (ours.data(), library.data(), static_cast<int> (size))) << "sum in place";
        }
}
