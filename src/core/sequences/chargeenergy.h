// The charge and the energy of a log run, summed from its samples: the
// trapezoid of current and of power over the time between two consecutive
// samples that both have a voltage and a current reading. A span next to a
// sample without them adds nothing and is counted apart, so that a sum never
// holds a value the supply did not give.
#pragma once

struct LogSample;

class ChargeEnergy
{
public:
    // Adds the span from the sample before to this one.
    void add(const LogSample &sample);

    double chargeAh() const { return charge; }
    double energyWh() const { return energy; }
    // The time between samples that the sums do not cover.
    double unmeasuredS() const { return unmeasured; }

private:
    bool hasPrevious = false;
    bool previousMeasured = false;
    double previousS = 0.0;
    double previousAmps = 0.0;
    double previousWatts = 0.0;
    double charge = 0.0;
    double energy = 0.0;
    double unmeasured = 0.0;
};
