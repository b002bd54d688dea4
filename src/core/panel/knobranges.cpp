#include "core/panel/knobranges.h"

#include <cmath>

namespace {

// The multiples of step from `from` to `to`, ends included, leaving out those
// that are also multiples of `skip` (a coarser tick stands there).
QList<double> ticks(double from, double to, double step, double skip = 0.0)
{
    QList<double> list;
    const int count = static_cast<int>(std::lround((to - from) / step));
    for (int i = 0; i <= count; ++i) {
        const double value = from + i * step;
        const bool coarser = skip > 0.0 && std::fabs(value / skip - std::round(value / skip)) < 1e-9;
        if (coarser)
            continue;
        list << std::round(value * 1000.0) / 1000.0;
    }
    return list;
}

} // namespace

bool voltRange(int mode, KnobRange *range, double ratedVolts)
{
    switch (mode) {
    case LowVolt:
        *range = {5.0, ticks(0, 5, 1), ticks(0.5, 4.5, 1), ticks(0.1, 4.9, 0.1, 0.5), 50, 3};
        return true;
    case MidVolt:
        *range = {12.0, ticks(0, 12, 1), ticks(0.5, 11.5, 1), ticks(0.25, 11.75, 0.25, 0.5), 48, 4};
        return true;
    case HighVolt: {
        // Six major ticks and thirty steps: 0, 5 ... 30 V in 1 V steps for the
        // classic unit; 0, 10 ... 60 V in 2 V steps for a 60 V unit.
        const double major = ratedVolts / 6.0;
        const double step = ratedVolts / 30.0;
        *range = {ratedVolts, ticks(0, ratedVolts, major), ticks(step, ratedVolts - step, step, major), {}, 30, 2};
        return true;
    }
    default:
        return false;
    }
}

bool ampereRange(int mode, KnobRange *range, double ratedAmps)
{
    switch (mode) {
    case LowAmpere:
        *range = {100.0, ticks(0, 100, 10), ticks(5, 95, 10), {}, 20, 3};
        return true;
    case MidAmpere:
        *range = {1.0, ticks(0, 1, 0.1), ticks(0.05, 0.95, 0.1), {}, 20, 3};
        return true;
    case HighAmpere:
        // Whole amperes, and steps of a quarter.
        *range = {ratedAmps,
                  ticks(0, ratedAmps, 1),
                  ticks(0.25, ratedAmps - 0.25, 0.25, 1),
                  {},
                  static_cast<int>(std::lround(ratedAmps * 4)),
                  3};
        return true;
    default:
        return false;
    }
}

double knobAmperes(int mode, double value)
{
    return mode == LowAmpere ? value / 1000.0 : value;
}

VoltDialerType voltRangeFor(double volts)
{
    if (volts > 12.0)
        return HighVolt;
    if (volts > 5.0)
        return MidVolt;
    return LowVolt;
}
