#pragma once

#include <pybind11/numpy.h>

#include <optional>

/** Where the samples of a numpy array shaped (channels, samples) or (samples,) lie. */
struct AudioLayout
{
    const char* data = nullptr;
    pybind11::ssize_t channelStride = 0, sampleStride = 0; // in bytes
    int channels = 0;
    pybind11::ssize_t samples = 0;
    bool isDouble = false;
    bool oneDimensional = false;
};

/** Checks an array's dtype (float32 or float64, native byte order) and shape (1 to 64
    channels first); any strides are accepted. Throws TypeError or ValueError naming the fault. */
AudioLayout describeAudio (const pybind11::array& audio);

struct SamplePosition
{
    int channel;
    pybind11::ssize_t sample;
};

/** The first sample that is not finite as float32 (NaN, infinity, a float64 beyond float32's
    range), if any. Needs no Python lock. */
std::optional<SamplePosition> findNonFinite (const AudioLayout& layout);

/** Copies `count` samples of every channel from `start` on, as float32, to channel c at
    `destinations[c]`. Needs no Python lock. */
void copyAsFloat (const AudioLayout& layout, pybind11::ssize_t start, pybind11::ssize_t count, float* const* destinations);
