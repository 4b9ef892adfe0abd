/*
 * Designs a lowpass filter in two steps that must agree: kaiserHalfLength estimates the length for
 * an attenuation, and designKaiserLowpass shapes the window for the same attenuation.
 */
#include "KaiserLowpass.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The modified Bessel function of the first kind, order zero, by its power series. */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const auto quarterSquare = x * x / 4.0;

    // Stops once a term is too small to change a double's sum; 200 bounds the loop.
    for (int k = 1; k < 200 && term > sum * 1.0e-17; ++k)
    {
        term *= quarterSquare / (static_cast<double> (k) * k);
        sum += term;
    }

    return sum;
}

double kaiserBeta (double attenuationDb)
{
    if (attenuationDb > 50.0)
        return 0.1102 * (attenuationDb - 8.7);
    if (attenuationDb >= 21.0)
        return 0.5842 * std::pow (attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
    // Beta 0 makes the window flat, as I0(0) is 1.
    return 0.0;
}
} // namespace

int kaiserHalfLength (double transitionWidth, double stopbandAttenuationDb)
{
    // For 120 dB over a width of 1/12: 112.05 / 1.196 + 1 is about 94.7 taps, so the half length
    // is 46.8, rounded up to 47.
    const auto taps = (stopbandAttenuationDb - 7.95) / (2.285 * 2.0 * pi * transitionWidth) + 1.0;
    return static_cast<int> (std::ceil ((taps - 1.0) / 2.0));
}

std::vector<float> designKaiserLowpass (int halfLength, double cutoff, double stopbandAttenuationDb)
{
    const auto beta = kaiserBeta (stopbandAttenuationDb);
    const auto windowScale = 1.0 / besselI0 (beta);
    std::vector<double> taps (static_cast<size_t> (2 * halfLength + 1));
    double sum = 0.0;

    for (int i = -halfLength; i <= halfLength; ++i)
    {
        const auto ratio = halfLength > 0 ? static_cast<double> (i) / halfLength : 0.0;
        const auto window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) * windowScale;
        // At i = 0 the quotient would be 0 / 0; its limit is 2 * cutoff.
        const auto sinc = i == 0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * i) / (pi * i);
        taps[static_cast<size_t> (i + halfLength)] = sinc * window;
        sum += sinc * window;
    }

    std::vector<float> normalised (taps.size());
    // Dividing by the sum makes the taps add up to one, which is the gain at DC.
    for (size_t i = 0; i < taps.size(); ++i)
        normalised[i] = static_cast<float> (taps[i] / sum);

    return normalised;
}
