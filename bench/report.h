// One row of the performance table, tab-separated, so that scripts/bench.sh
// can set the rows of every benchmark in one table: the figure, what was
// measured, the wire time of the bytes exchanged at 9600 baud, the pauses the
// program prescribes, the ideal (wire time plus pauses) and the ratio of
// measured to ideal.
#pragma once

#include <vector>

class QString;

// Milliseconds against the wire time and the program's pauses: a ratio above
// 1 is time the program spends beyond both; below 1, a pause that runs while
// the bytes before it are still on the line.
void reportExchangeRow(const QString &figure, double measuredMs, double wireMs, double pausesMs, int decimals = 2);

// A row held against an ideal of another kind (a budget, a bare window).
void reportRow(const QString &figure, double measured, double ideal, const QString &unit, int decimals = 2);

// A figure measured in several runs on a machine that other work shares: the
// median as the measured value, the least and the most of the runs beside it
// in the figure, against a goal that the figure should stay at or below
// (atMost) or at or above.
void reportSpreadRow(const QString &figure, std::vector<double> runs, double goal, bool atMost, const QString &unit,
                     int decimals = 2);

// The wire time of that many bytes at 9600 baud, ten bits a byte.
double wireMs(int bytes);
