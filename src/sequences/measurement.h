// The recorder's tables and its files: the period of a time choice, the
// current axis of a range choice, and the name and text of a measurement file.
#pragma once

class QByteArray;
class QString;

// The period in ms of an item of "Time" or "Sampletime" (the two lists hold
// the same eight items, counted from 1); any other item gives 100 ms.
int timeChoiceMs(int item);

// The upper end in A of the current axis for an item of "Max-Current",
// counted from 1; any other item gives 1 A.
double axisMaximum(int item);

// "CurrentMeasurement_" and the save number, zero-filled to three digits at
// least: 1 -> "CurrentMeasurement_001.csv", 1000 -> "CurrentMeasurement_1000.csv".
QString measurementFileName(int saveNumber);

// The whole file: the header line, then one line "n,amperes" per sample,
// each ended by "\n".
QByteArray measurementCsv(const double *samples, int count);
