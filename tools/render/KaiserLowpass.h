#pragma once

#include <vector>

/** A linear-phase lowpass FIR: a windowed sinc under a Kaiser window.

    Frequencies are in cycles per sample of the rate the filter runs at. The filter has
    2 * halfLength + 1 taps, is symmetric (its delay is halfLength samples) and has a gain
    of one at DC. */
std::vector<float> designKaiserLowpass (int halfLength, double cutoff, double stopbandAttenuationDb);

/** The half length a Kaiser lowpass needs for the given attenuation over a transition band
    of the given width (Kaiser's estimate, rounded up). */
int kaiserHalfLength (double transitionWidth, double stopbandAttenuationDb);
