// A log in progress: one sample at a time from the link, on a schedule that
// never drifts, and the port opened again by itself after an unplug, since
// nobody watches an overnight log. The window and voltiqon-cli share it.
#pragma once

#include "core/sequences/logfile.h"

#include <QElapsedTimer>
#include <QString>

class SerialHandler;

class LogSession
{
public:
    // periodMs 0 samples back to back ("max").
    LogSession(SerialHandler *link, int periodMs);

    // Reads voltage and current. A value the supply did not answer stays
    // empty; while the port is closed, the port is opened again every 2 s.
    LogSample sample();

    // How long until the next sample is due: at whole periods from the start,
    // so that late samples shift nothing and missed ones are not made up.
    int msToNext() const;

    // Samples per second since the start.
    double rate() const;
    qint64 samples() const { return count; }

private:
    void reopenWhenDue();

    SerialHandler *link;
    int periodMs;
    QString portName;
    QElapsedTimer clock;
    QElapsedTimer sinceReopen;
    qint64 count = 0;
};
