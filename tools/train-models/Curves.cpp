#include "Curves.h"

#include <cmath>

namespace korva::train {

namespace {

constexpr double thermalVoltage = 0.02585; // kT/q at 300 K

/** Root of a function that is positive below it and negative above it. */
template <typename Function>
double bisect(Function&& h, double low, double high)
{
    for (int i = 0; i < 80; ++i) { // far below double resolution of any bracket used here
        const double mid = 0.5 * (low + high);
        if (h(mid) > 0.0)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
}

/** Plate current of a 12AX7 by Norman Koren's published triode model:
      E1 = Vpk / kp * ln(1 + exp(kp (1 / mu + Vgk / sqrt(kvb + Vpk^2)))),
      Ip = 2 E1^ex / kg1,
    with mu 100, ex 1.4, kg1 1060, kp 600, kvb 300 (amperes and volts). The
    logarithm gives the soft approach to cutoff real tubes show. */
double koren12AX7PlateCurrent(double gridToCathode, double plateToCathode)
{
    constexpr double mu = 100.0, exponent = 1.4, kg1 = 1060.0, kp = 600.0, kvb = 300.0;
    if (plateToCathode <= 0.0) return 0.0;
    const double argument = kp * (1.0 / mu + gridToCathode / std::sqrt(kvb + plateToCathode * plateToCathode));
    const double softPlus = argument > 30.0 ? argument + std::log1p(std::exp(-argument)) : std::log1p(std::exp(argument));
    const double e1 = plateToCathode / kp * softPlus;
    return e1 > 0.0 ? 2.0 * std::pow(e1, exponent) / kg1 : 0.0;
}

/** Common-cathode 12AX7 stage on a 250 V supply with a 100 k plate load:
    the plate sits on the load line Vp = B - (Ra + Rk) Ip, an unbypassed
    cathode resistor Rk feeds back Vk = Rk Ip, and above 0 V the grid draws
    current, so the grid-cathode voltage only grows logarithmically there
    (0.5 ln(1 + v / 0.5)). The output is the voltage across the plate load
    (polarity restored). Negative input eases into cutoff, positive input
    into grid conduction and the load line: soft on both sides, with far more
    room on one than the other, hence strong even harmonics. */
double triodeStage(double input, double gridBias, double cathodeResistor)
{
    constexpr double supply = 250.0, plateLoad = 100e3, gridKnee = 0.5;
    const double grid = gridBias + input;
    const auto excess = [&](double plateCurrent) {
        double gridToCathode = grid - plateCurrent * cathodeResistor;
        if (gridToCathode > 0.0) gridToCathode = gridKnee * std::log1p(gridToCathode / gridKnee);
        const double plateToCathode = supply - plateCurrent * (plateLoad + cathodeResistor);
        return koren12AX7PlateCurrent(gridToCathode, plateToCathode) - plateCurrent;
    };
    const double current = bisect(excess, 0.0, supply / (plateLoad + cathodeResistor));
    return plateLoad * current;
}

/** Single-ended silicon BJT common-emitter stage on 9 V (Rc 4.7 k, Re 100,
    base biased at 0.65 V). The collector current follows Ebers-Moll,
    Vb = VT ln(Ic / Is + 1) + Re Ic, and cannot exceed what the supply allows
    through Rc + Re at saturation (0.2 V across the transistor), reached with
    a smooth knee. Negative input runs into cutoff, positive into saturation,
    with strongly unequal headroom: a bright, asymmetric curve. */
double commonEmitterStage(double input)
{
    constexpr double saturationCurrent = 1e-14, emitterResistor = 100.0, collectorResistor = 4.7e3;
    constexpr double supply = 9.0, saturationVoltage = 0.2, baseBias = 0.65, kneeSharpness = 4.0;
    const double base = baseBias + input;
    const auto excess = [&](double current) {
        return base - (thermalVoltage * std::log1p(current / saturationCurrent) + emitterResistor * current);
    };
    double current = bisect(excess, 0.0, 10.0);
    const double maximum = (supply - saturationVoltage) / (collectorResistor + emitterResistor);
    current /= std::pow(1.0 + std::pow(current / maximum, kneeSharpness), 1.0 / kneeSharpness);
    return collectorResistor * current;
}

/** BJT long-tailed pair (differential amplifier) with a 2 mA tail, 25 ohm
    emitter resistors and 3.3 k collector loads. The tail current divides by
    Ebers-Moll, Vd = VT ln(Ic1 / Is1) - VT ln(Ic2 / Is2) + Re (Ic1 - Ic2),
    which gives the familiar tanh-like symmetric limit at +-Itail; the two
    transistors' saturation currents differ by 15 %, as real parts do, which
    leaves a trace of even harmonics. */
double longTailedPairStage(double input)
{
    constexpr double tailCurrent = 2e-3, emitterResistor = 25.0, collectorResistor = 3.3e3, mismatch = 1.15;
    const auto excess = [&](double leftCurrent) {
        const double rightCurrent = tailCurrent - leftCurrent;
        return input - (thermalVoltage * std::log(leftCurrent / mismatch) - thermalVoltage * std::log(rightCurrent)
                        + emitterResistor * (leftCurrent - rightCurrent));
    };
    const double left = bisect(excess, tailCurrent * 1e-15, tailCurrent * (1.0 - 1e-15));
    return collectorResistor * (2.0 * left - tailCurrent);
}

/** Series resistor into an anti-parallel diode pair to ground, solved from
    the Shockley equation (u - v) / R = Is1 (e^(v/(n1 VT)) - 1)
    - Is2 (e^(-v/(n2 VT)) - 1), then a buffer that limits softly at its
    supply rails (rail tanh(v / rail)), so the output cannot keep creeping
    up with the diodes' logarithmic growth. */
double diodeClipperStage(double input, double seriesResistor, double forwardSaturation, double forwardIdeality,
                         double reverseSaturation, double reverseIdeality, double rail)
{
    const auto excess = [&](double v) {
        const double diodeCurrent = forwardSaturation * std::expm1(v / (forwardIdeality * thermalVoltage))
                                    - reverseSaturation * std::expm1(-v / (reverseIdeality * thermalVoltage));
        return (input - v) / seriesResistor - diodeCurrent;
    };
    const double v = bisect(excess, -3.0, 3.0);
    return rail * std::tanh(v / rail);
}

} // namespace

double DriveCurve::smallSignalSlope() const
{
    return std::pow(10.0, (6.0 + positionOffsetDb + 4.2) / 20.0);
}

double DriveCurve::operator()(double x) const
{
    constexpr double step = 1e-6;
    const double rest = stage(0.0);
    const double restSlope = (stage(step) - stage(-step)) / (2.0 * step);
    return smallSignalSlope() * (stage(drive * x) - rest) / (drive * restSlope);
}

std::vector<DriveCurve> makeDriveCurves()
{
    std::vector<DriveCurve> curves(6);

    curves[0] = {1, 4, -6.6, 16.0, "triode, cold bias",
                 "12AX7 common-cathode stage (Koren model), bypassed cathode, grid biased cold at -2 V: "
                 "eases into cutoff early, into grid conduction late; soft, very asymmetric, mostly 2nd harmonic",
                 [](double u) { return triodeStage(u, -2.0, 0.0); }};
    curves[1] = {2, 5, -6.2, 35.0, "triode, cathode feedback",
                 "the same triode self-biased by an unbypassed 1.5 k cathode resistor: local feedback "
                 "keeps it cleaner for longer, then it rounds off, still asymmetric",
                 [](double u) { return triodeStage(u, 0.0, 1.5e3); }};
    curves[2] = {3, 3, -5.8, 2.0, "BJT common emitter",
                 "single-ended silicon transistor stage (Ebers-Moll) with emitter degeneration: "
                 "early cutoff on one side, saturation on the other; edgy, asymmetric",
                 [](double u) { return commonEmitterStage(u); }};
    curves[3] = {4, 6, -4.2, 3.0, "long-tailed pair",
                 "BJT differential pair with 15 % device mismatch: tanh-like symmetric limiting, "
                 "a trace of even harmonics",
                 [](double u) { return longTailedPairStage(u); }};
    curves[4] = {5, 2, -2.2, 20.0, "mismatched diode clipper",
                 "4.7 k into a silicon diode pair (Shockley; one diode Is 2.52 nA n 1.75, the other "
                 "Is 1.5 nA n 1.9) and a buffer limiting at 1.2 V: firm, almost symmetric clip",
                 [](double u) { return diodeClipperStage(u, 4.7e3, 2.52e-9, 1.752, 1.5e-9, 1.9, 1.2); }};
    curves[5] = {6, 1, 0.0, 40.0, "hard diode clipper",
                 "high-gain drive into a matched 1N4148-type diode pair (Shockley, Is 2.52 nA, n 1.75) "
                 "and a buffer limiting at 0.8 V: hard, symmetric, odd harmonics only",
                 [](double u) { return diodeClipperStage(u, 4.7e3, 2.52e-9, 1.752, 2.52e-9, 1.752, 0.8); }};
    return curves;
}

} // namespace korva::train
