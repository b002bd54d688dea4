// The recorder's files: the name and the text of a measurement file.
#pragma once

class QByteArray;
class QString;

// "CurrentMeasurement_" and the save number, zero-filled to three digits at
// least: 1 -> "CurrentMeasurement_001.csv", 1000 -> "CurrentMeasurement_1000.csv".
QString measurementFileName(int saveNumber);

// The whole file: the header line, then one line "n,amperes" per sample,
// each ended by "\n".
QByteArray measurementCsv(const double *samples, int count);
