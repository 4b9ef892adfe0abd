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
inline void copy (float* destination, const float* source, int numSamples) noexcept
{
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const float a = source[i], b = source[i + 1], c = source[i + 2], d = source[i + 3];
        destination[i] = a;
        destination[i + 1] = b;
        destination[i + 2] = c;
        destination[i + 3] = d;
    }

    for (; i < numSamples; ++i)
        destination[i] = source[i];
}

/** destination = source * factor */
inline void multiply (float* destination, const float* source, float factor, int numSamples) noexcept
{
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const float a = source[i] * factor, b = source[i + 1] * factor, c = source[i + 2] * factor, d = source[i + 3] * factor;
        destination[i] = a;
        destination[i + 1] = b;
        destination[i + 2] = c;
        destination[i + 3] = d;
    }

    for (; i < numSamples; ++i)
        destination[i] = source[i] * factor;
}

/** destination = first + second */
inline void sum (float* destination, const float* first, const float* second, int numSamples) noexcept
{
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const float a = first[i] + second[i], b = first[i + 1] + second[i + 1], c = first[i + 2] + second[i + 2],
                    d = first[i + 3] + second[i + 3];
        destination[i] = a;
        destination[i + 1] = b;
        destination[i + 2] = c;
        destination[i + 3] = d;
    }

    for (; i < numSamples; ++i)
        destination[i] = first[i] + second[i];
}
} // namespace sample_loops
