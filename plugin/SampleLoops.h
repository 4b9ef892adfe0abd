#pragma once

/** Copy, sum and scale loops over a block's samples, inline, for the per-block path.

    The library's vector calls give the same results but are out-of-line functions far
    apart in the binary; a small block then spends more on fetching their code than on the
    arithmetic. Four samples per step, every value loaded before it is stored, which the
    compiler turns into vector instructions at the optimisation level we build with (and
    which stays correct when destination and source are the same buffer). The arithmetic
    is one operation per sample in the library's order, so results are bit-identical. */
namespace sample_loops
{
/** destination[i] = valueAt (i) for every sample: the four values of a step are computed
    before any of them is stored. */
template <typename ValueAt>
inline void fill (float* destination, int numSamples, ValueAt valueAt) noexcept
{
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const float a = valueAt (i), b = valueAt (i + 1), c = valueAt (i + 2), d = valueAt (i + 3);
        destination[i] = a;
        destination[i + 1] = b;
        destination[i + 2] = c;
        destination[i + 3] = d;
    }

    for (; i < numSamples; ++i)
        destination[i] = valueAt (i);
}

inline void copy (float* destination, const float* source, int numSamples) noexcept
{
    fill (destination, numSamples, [source] (int i) { return source[i]; });
}

/** destination = source * factor */
inline void multiply (float* destination, const float* source, float factor, int numSamples) noexcept
{
    fill (destination, numSamples, [source, factor] (int i) { return source[i] * factor; });
}

/** destination = first + second */
inline void sum (float* destination, const float* first, const float* second, int numSamples) noexcept
{
    fill (destination, numSamples, [first, second] (int i) { return first[i] + second[i]; });
}
} // namespace sample_loops
