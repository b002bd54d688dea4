// The logger's files: one row per sample of time, voltage, current and power,
// and the charge and energy summed up to it, each row written the moment it is taken, in one write of its own, so that
// a file or a pipe holds every row up to a crash and no part of a row.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

struct LogSample
{
    QDateTime time;      // local time when the sample was taken
    double elapsedS = 0; // seconds since the log started
    bool hasVolts = false;
    double volts = 0;
    bool hasAmps = false;
    double amps = 0;
    // The run's sums up to and with this sample.
    double chargeAh = 0;
    double energyWh = 0;
};

// "time,elapsed_s,voltage_V,current_A,power_W,charge_Ah,energy_Wh" and the
// line end.
QByteArray logHeader();
// The local time at msSinceEpoch with its offset from UTC, as the C library's
// local time gives it for the zone it last read. A log at "max" takes forty
// samples a second: Qt's local time asks the system to read its zone again
// three times for each, the C library once per run (readLocalZone()).
QDateTime localTimeAt(qint64 msSinceEpoch);
// Reads the system's time zone afresh, for the run about to start.
void readLocalZone();
// The local time in ISO 8601 with milliseconds and offset, the seconds since
// the start with milliseconds, volts with 2 decimals, amperes with 3, watts
// with 3, the charge and the energy with 6. A value the supply did not answer
// is an empty field, never 0; so is the power without both. The sums are
// always there: a sample without readings adds nothing to them.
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
    // The file at a path of the user's choice, created when missing. An
    // existing file is emptied only when the log begins, and a file made here
    // for a log that never began is removed again.
    bool createAt(const QString &path);
    // Standard output.
    bool toStandardOutput();

    // The header. False when the output cannot take it.
    bool begin();
    // The row, written at once. False when the output cannot take it; a file
    // then goes back to its last whole row.
    bool add(const LogSample &sample);
    // False when the system reports an error on closing.
    bool close();

    QString fileName() const { return name; }
    qint64 rows() const { return rowCount; }
    // The system's reason for the last failure, e.g. "No space left on device".
    QString errorText() const { return reason; }

private:
    bool write(const QByteArray &bytes);

    QFile file;
    QString name;
    QString reason;
    bool begun = false;
    bool createdHere = false;
    bool emptyOnBegin = false;
    qint64 rowCount = 0;
};
