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

/** Copies the samples as float32 into planar channels of `layout.samples` each, one after
    the other at `destination`; returns the first sample that is not finite as float32 (NaN,
    infinity, a float64 beyond float32's range), if any. Needs no Python lock. */
std::optional<SamplePosition> copyAsFloat (const AudioLayout& layout, float* destination);
