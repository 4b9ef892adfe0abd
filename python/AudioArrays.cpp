/*
 * Turns a numpy array of either float type and any strides into plain float32 channels.
 * describeAudio reads dtype, shape and strides through the Python API and reduces them to an
 * AudioLayout; findNonFinite and copyAsFloat then work from that struct by pointer arithmetic
 * alone, so they can run with the GIL released. The layout only borrows the array's data pointer,
 * so the caller must keep the array alive for as long as it uses the layout.
 */
#include "AudioArrays.h"

#include <tools/render/AudioInput.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace py = pybind11;

namespace
{
// Follows Python's tuple notation, so the text matches what audio.shape prints: (2, 480) for two
// dimensions, (480,) with its trailing comma for one.
std::string shapeText (const py::array& audio)
{
    std::string text = "(";
    for (py::ssize_t i = 0; i < audio.ndim(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string (audio.shape (i));
    return text + (audio.ndim() == 1 ? ",)" : ")");
}

template <typename Sample>
void copyChannel (const char* source, py::ssize_t stride, py::ssize_t count, float* destination)
{
    // A bulk copy needs samples that are adjacent and already float32. A float32 array shaped (n,
    // 2) and passed as its transpose has a sample stride of 8 bytes and takes the loop below.
    if (stride == static_cast<py::ssize_t> (sizeof (float)) && sizeof (Sample) == sizeof (float))
    {
        std::memcpy (destination, source, static_cast<size_t> (count) * sizeof (float));
        return;
    }

    for (py::ssize_t i = 0; i < count; ++i)
    {
        Sample value;
        // Strides count bytes, can be negative (x[::-1]) and can leave a sample unaligned, so the
        // value is copied out instead of being read through a Sample pointer.
        std::memcpy (&value, source + i * stride, sizeof (value));
        destination[i] = static_cast<float> (value);
    }
}

/** The first sample that is a NaN or an infinity: the test runs on the bits (sign cleared),
    so that the common case, none, is one vectorised pass. */
std::optional<py::ssize_t> firstNonFinite (const float* samples, py::ssize_t count)
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    std::uint32_t largest = 0;

    for (py::ssize_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        largest = std::max (largest, bits & 0x7fffffffu);
    }

    // With the sign cleared, the bits order as magnitudes do: the largest finite float is
    // 0x7f7fffff, infinity is 0x7f800000 and NaNs lie above it. One maximum below exponentBits
    // therefore rules out both for the whole run; an empty run leaves it at 0.
    if (largest < exponentBits)
        return std::nullopt;

    for (py::ssize_t i = 0; i < count; ++i)
        if (! std::isfinite (samples[i]))
            return i;

    return std::nullopt;
}
} // namespace

AudioLayout describeAudio (const py::array& audio)
{
    const auto dtype = audio.dtype();
    // Compares dtype objects by identity, so a byte-swapped float32 array fails both tests and is
    // refused.
    const auto isFloat = dtype.is (py::dtype::of<float>());
    const auto isDouble = dtype.is (py::dtype::of<double>());

    if (! isFloat && ! isDouble)
        throw py::type_error ("audio must be a numpy array of float32 or float64 samples (got dtype " + dtype.attr ("name").cast<std::string>()
                              + "); integer PCM needs scaling to -1..1 first, e.g. x.astype(np.float32) / 32768");

    if (audio.ndim() != 1 && audio.ndim() != 2)
        throw py::value_error ("audio must be shaped (channels, samples) or (samples,) (got shape " + shapeText (audio) + ")");

    AudioLayout layout;
    layout.data = static_cast<const char*> (audio.data());
    layout.isDouble = isDouble;
    layout.oneDimensional = audio.ndim() == 1;

    if (layout.oneDimensional)
    {
        // channelStride keeps its default of 0, which is harmless because channel 0 is the only
        // one it is multiplied by.
        layout.channels = 1;
        layout.samples = audio.shape (0);
        layout.sampleStride = audio.strides (0);
        return layout;
    }

    // Shape (48000, 2) is refused for its 48000 channels, and the message adds the audio.T hint
    // because 2 would be a valid channel count.
    if (audio.shape (0) < 1 || audio.shape (0) > AudioInput::maxChannels)
        throw py::value_error ("audio must be shaped (channels, samples) with 1 to " + std::to_string (AudioInput::maxChannels)
                               + " channels (got shape " + shapeText (audio) + ")"
                               + (audio.shape (1) >= 1 && audio.shape (1) <= AudioInput::maxChannels ? "; for (samples, channels) pass audio.T" : ""));

    layout.channels = static_cast<int> (audio.shape (0));
    layout.samples = audio.shape (1);
    layout.channelStride = audio.strides (0);
    layout.sampleStride = audio.strides (1);
    return layout;
}

std::optional<SamplePosition> findNonFinite (const AudioLayout& layout)
{
    // Converted a piece at a time, as the copy converts them: a float64 is finite when its
    // float32 is.
    constexpr py::ssize_t pieceLength = 4096;
    std::array<float, pieceLength> piece;

    for (int channel = 0; channel < layout.channels; ++channel)
    {
        for (py::ssize_t start = 0; start < layout.samples; start += pieceLength)
        {
            const auto count = std::min (pieceLength, layout.samples - start);
            const auto* source = layout.data + channel * layout.channelStride + start * layout.sampleStride;

            if (layout.isDouble)
                copyChannel<double> (source, layout.sampleStride, count, piece.data());
            else
                copyChannel<float> (source, layout.sampleStride, count, piece.data());

            // The position counts from the start of the piece, so start is added back. Channels
            // are searched one after another: a bad sample late in channel 0 is reported before an
            // early one in channel 1.
            if (const auto position = firstNonFinite (piece.data(), count))
                return SamplePosition { channel, start + *position };
        }
    }

    return std::nullopt;
}

void copyAsFloat (const AudioLayout& layout, py::ssize_t start, py::ssize_t count, float* const* destinations)
{
    for (int channel = 0; channel < layout.channels; ++channel)
    {
        // Only the source is offset by start; writing begins at index 0 of each destination, so a
        // caller filling a longer buffer advances those pointers itself.
        const auto* source = layout.data + channel * layout.channelStride + start * layout.sampleStride;

        if (layout.isDouble)
            copyChannel<double> (source, layout.sampleStride, count, destinations[channel]);
        else
            copyChannel<float> (source, layout.sampleStride, count, destinations[channel]);
    }
}
