// The arithmetic of the voltage table: which rows a fill or a play may touch,
// the values a fill writes, and the range of what the player sends.
#pragma once

#include <QStringList>

// The rows a fill writes or a play resets, counted from 1: the fields' range
// cut to the table, 1..100. first > last when there is none.
struct RowSpan
{
    int first;
    int last;
};
RowSpan tableRows(int start, int end);

// The texts a fill writes, row by row from span.first on.
QStringList constantFill(double value, const RowSpan &span);
// From `from` on the first row, one equal step a row, to `to` on the last
// (up to the rounding of repeated addition); rounded to hundredths on request.
QStringList rampFill(double from, double to, const RowSpan &span, bool toHundredths);

// Nearest hundredth, a value exactly halfway upward (0.125 -> 0.13, -0.125 -> -0.12).
double hundredths(double value);

// What the supply can be set to: 0 to its rating, 30 V for the classic unit.
double playableVolts(double volts, double ratedVolts = 30.0);
