/*
 * Turns a stretch of samples into a one-sided spectrum by windowing it, transforming it in place
 * and scaling each bin in two ways. The amplitude scale suits reading single peaks, while the
 * power scale is meant for summing over neighbouring bins, which is how the level of a sine is
 * found. The two sums gathered while windowing undo the window's own loss in those scales.
 */
#include "Spectrum.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Forward radix-2 transform in place. The length must be a power of two, because both the
// reordering and the doubling stages rely on halving it evenly.
void fft (std::vector<std::complex<double>>& data)
{
    const auto size = data.size();

    // Sorts the data into bit-reversed order. j is the mirror of i and is counted up from its top
    // bit: for size 8 it runs 4, 2, 6, 1 while i runs 1, 2, 3, 4.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps a pair only from its lower index; without the test the second visit would swap it
        // back.
        if (i < j)
            std::swap (data[i], data[j]);
    }

    // Each stage joins pairs of finished transforms of half the length, from 2 up to the full
    // size.
    for (size_t length = 2; length <= size; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / static_cast<double> (length));
        for (size_t start = 0; start < size; start += length)
        {
            std::complex<double> twiddle (1.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

double blackmanHarris7 (size_t i, size_t size)
{
    static constexpr double a[] = { 0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                    0.01081174209837, 0.00077658482522, 0.00001388721735 };
    // Divides by size, not size - 1, so the window is periodic over the block as the transform
    // assumes. It is almost 0 at i = 0 and reaches 1 in the middle.
    const auto x = 2.0 * pi * static_cast<double> (i) / static_cast<double> (size);
    double value = 0.0;
    for (int k = 0; k < 7; ++k)
        value += (k % 2 == 0 ? 1.0 : -1.0) * a[k] * std::cos (k * x);
    return value;
}
} // namespace

Spectrum Spectrum::of (const std::vector<double>& samples, double sampleRate)
{
    const auto size = samples.size();
    std::vector<std::complex<double>> data (size);
    double windowSum = 0.0, windowSquares = 0.0;

    for (size_t i = 0; i < size; ++i)
    {
        const auto window = blackmanHarris7 (i, size);
        data[i] = samples[i] * window;
        windowSum += window;
        windowSquares += window * window;
    }

    fft (data);

    Spectrum spectrum;
    spectrum.binWidthHz = sampleRate / static_cast<double> (size);
    // The input is real, so the upper half mirrors the lower one and is dropped: 65536 samples
    // give 32769 bins, Nyquist included.
    for (size_t bin = 0; bin <= size / 2; ++bin)
    {
        const auto magnitude = std::abs (data[bin]);
        // A centred sine of amplitude A has magnitude A * windowSum / 2 here, hence the factor 2.
        // The lower limit keeps log10 away from zero and puts silence at -240 dB.
        spectrum.amplitudeDb.push_back (20.0 * std::log10 (std::max (2.0 * magnitude / windowSum, 1.0e-12)));
        // A sine of amplitude A puts N * sum(w^2) * A^2 / 4 into the positive-frequency bins.
        spectrum.power.push_back (4.0 * magnitude * magnitude / (static_cast<double> (size) * windowSquares));
    }

    return spectrum;
}

// Adds up 17 bins because a sine rarely falls on a bin centre: 5000 Hz lies at 6826.67 bins, where
// the highest single bin reads too low. Bins outside the spectrum are left out.
double Spectrum::sineLevelDb (double frequency) const
{
    const auto centre = static_cast<int> (std::lround (frequency / binWidthHz));
    double sum = 0.0;

    for (int bin = centre - mainLobeHalfWidth; bin <= centre + mainLobeHalfWidth; ++bin)
        if (bin >= 0 && bin < static_cast<int> (power.size()))
            sum += power[static_cast<size_t> (bin)];

    // The sum is an amplitude squared, so the factor is 10, and 1e-24 gives the same -240 dB floor
    // as the amplitudes.
    return 10.0 * std::log10 (std::max (sum, 1.0e-24));
}
