// The logger's files: one row per sample of time, voltage, current and power,
// written whole and at least once a second, so that a file survives a crash
// with every row up to the last second and no part of a row.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>

struct LogSample
{
    QDateTime time;      // local time when the sample was taken
    double elapsedS = 0; // seconds since the log started
    bool hasVolts = false;
    double volts = 0;
    bool hasAmps = false;
    double amps = 0;
};

// "time,elapsed_s,voltage_V,current_A,power_W" and the line end.
QByteArray logHeader();
// The local time in ISO 8601 with milliseconds and offset, the seconds since
// the start with milliseconds, volts with 2 decimals, amperes with 3, watts
// with 3. A value the supply did not answer is an empty field, never 0; so is
// the power without both.
QByteArray logRow(const LogSample &sample);
// "Log_YYYYMMDD-HHMMSS.csv" from the start's local time; the second and later
// tries add "_2", "_3".
QString logFileName(const QDateTime &start, int attempt = 1);

class LogWriter
{
public:
    LogWriter() = default;
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // A new file in the folder, named after the start, never in place of an
    // existing one. False when none can be created.
    bool createIn(const QString &folder, const QDateTime &start);
    // The file at a path of the user's choice, replaced when it exists.
    bool createAt(const QString &path);
    // Standard output.
    bool toStandardOutput();

    // Keeps a row; rows reach the file in whole batches, at least once a second.
    void add(const LogSample &sample);
    // Writes what is kept when a second has passed since the last write.
    bool flushIfDue();
    // Writes what is kept now. False when the file could not take it.
    bool flush();
    // Flushes and closes; the file is complete.
    bool close();

    QString fileName() const { return name; }
    qint64 rows() const { return rowCount; }

private:
    bool start();

    QFile file;
    QString name;
    QByteArray pending;
    QElapsedTimer sinceWrite;
    qint64 rowCount = 0;
};
