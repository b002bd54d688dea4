/*
 * Carries the last sample from one add() to the next, so each call can close the span between the
 * two; the first call just sets the starting point.
 */
#include "core/sequences/chargeenergy.h"

#include "core/sequences/logfile.h"

#include <QtGlobal>

void ChargeEnergy::add(const LogSample &sample)
{
    const bool measured = sample.hasVolts && sample.hasAmps;
    const double watts = sample.volts * sample.amps;
    if (hasPrevious) {
        const double seconds = qMax(0.0, sample.elapsedS - previousS);
        if (measured && previousMeasured) {
            // 1 A then 3 A over 1800 s average 2 A and add 1 Ah.
            charge += (previousAmps + sample.amps) / 2.0 * seconds / 3600.0;
            energy += (previousWatts + watts) / 2.0 * seconds / 3600.0;
        } else {
            unmeasured += seconds;
        }
    }
    hasPrevious = true;
    previousMeasured = measured;
    previousS = sample.elapsedS;
    previousAmps = sample.amps;
    previousWatts = watts;
}
