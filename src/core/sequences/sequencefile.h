// Sequence files: the voltage table as a file of its own, which the window's
// "SaveData" writes and "ReadData" reads back, and which the command-line
// tool plays. A header line, then one line "n,volts" per row, LF line ends.
#pragma once

#include <QStringList>

class QByteArray;
class QString;

// The file's text for the table's cells, row 1 first. A cell that is no
// finite number is written as 0.
QByteArray sequenceFileText(const QStringList &cells);

// The table's 100 cells from a file's text: the rows the file names, the
// others 0. A value that is no number in 0..maxVolts reads as 0, as a
// restored cell does. False when the text is not a sequence file (no header,
// a line that is not "n,value", a row outside 1..100, more than 100 rows, far
// more text than 100 rows need); the cells are then left as they were.
// The highest row the file names goes to *lastRow when asked for.
bool readSequenceFile(const QByteArray &text, QStringList *cells, double maxVolts = 30.0, int *lastRow = nullptr);

// The text of a file, read once, so that a pipe or a FIFO gives it as well as
// a file does; no more than a little beyond what a sequence file can hold, so
// that a large file or an endless stream is never read whole. False, with the
// system's reason, when it cannot be read.
bool readSequenceText(const QString &path, QByteArray *text, QString *reason = nullptr);

// The same from a regular file, as the window reads one; false also when it
// cannot be read, is far larger than a sequence file, or is no regular file
// (a FIFO, a device, a folder), which is refused at once, never waited on.
bool readSequenceFileAt(const QString &path, QStringList *cells, double maxVolts = 30.0, int *lastRow = nullptr);
