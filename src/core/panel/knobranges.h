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

// False for a number that names no range.
bool voltRange(int mode, KnobRange *range);
bool ampereRange(int mode, KnobRange *range);

// The amperes a current knob value means: the low range counts milliamperes.
double knobAmperes(int mode, double value);

// The range that shows a measured voltage: above 12 V 0-30 V, above 5 V 0-12 V,
// else 0-5 V.
VoltDialerType voltRangeFor(double volts);
