// The ranges of the voltage and current knobs: their scales, steps and digit
// counts, and which range a measured voltage calls for.
#pragma once

#include <QList>
#include <QString>

enum VoltDialerType { LowVolt = 1, MidVolt = 2, HighVolt = 3 };
enum AmpereDialerType { LowAmpere = 1, MidAmpere = 2, HighAmpere = 3 };

struct KnobRange
{
    double upperBound;
    QList<double> majorTicks;
    QList<double> mediumTicks;
    QList<double> minorTicks;
    int totalSteps;
    int digits;
};

// False for a number that names no range. The top range spans the unit's
// rating: 0-30 V and 0-5 A for the classic unit.
bool voltRange(int mode, KnobRange *range, double ratedVolts = 30.0);
bool ampereRange(int mode, KnobRange *range, double ratedAmps = 5.0);

// The amperes a current knob value means: the low range counts milliamperes.
double knobAmperes(int mode, double value);

// The range that shows a measured voltage: above 12 V 0-30 V, above 5 V 0-12 V,
// else 0-5 V.
VoltDialerType voltRangeFor(double volts);
