#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korva::train {

/** One drive-type position: the analogue stage it imitates and the transfer
    curve its network is fitted to.

    The network sees the signal after the pre-drive attenuation and the
    compressor (full-scale programme arrives at roughly 0.003 to 0.2), and the
    output gain afterwards adds -predrive/1.2 - positionOffset - 4.2 dB. So
    that a -18 dBFS sine at the default pre-drive of -36 dB leaves the
    plug-in at its input level, the curve's small-signal slope is
    10^((6 + positionOffset + 4.2) / 20).

    The curve is the stage's own voltage transfer g (volts in to volts out),
    driven with `drive` volts per unit of network input and rescaled so that
    it passes through 0 with that slope:
        f(x) = slope * (g(drive x) - g(0)) / (drive g'(0)). */
struct DriveCurve {
    int slot = 0;               // drive-type switch position, 1 (slow) to 6 (fast)
    int resourceNumber = 0;     // writes gatesRel<resourceNumber>.json
    double positionOffsetDb = 0;
    double drive = 1;           // stage volts per unit of network input
    std::string name;
    std::string origin;         // one-line description of the modelled circuit
    std::function<double(double)> stage;

    double smallSignalSlope() const;
    double operator()(double x) const;
};

/** The six curves in slot order 1..6. */
std::vector<DriveCurve> makeDriveCurves();

} // namespace korva::train
