#include "core/sequences/logfile.h"

#include <QDir>

namespace {

const int flushIntervalMs = 1000;

QByteArray fixed(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}

} // namespace

QByteArray logHeader()
{
    return "time,elapsed_s,voltage_V,current_A,power_W\n";
}

QByteArray logRow(const LogSample &sample)
{
    // The offset is written even where it is zero, never as "Z".
    QDateTime local = sample.time;
    local.setOffsetFromUtc(sample.time.offsetFromUtc());
    QByteArray row = local.toString(Qt::ISODateWithMs).toLatin1();
    if (sample.time.offsetFromUtc() == 0 && row.endsWith('Z'))
        row.replace(row.size() - 1, 1, "+00:00");
    row += ',' + fixed(sample.elapsedS, 3) + ',';
    if (sample.hasVolts)
        row += fixed(sample.volts, 2);
    row += ',';
    if (sample.hasAmps)
        row += fixed(sample.amps, 3);
    row += ',';
    if (sample.hasVolts && sample.hasAmps)
        row += fixed(sample.volts * sample.amps, 3);
    return row + '\n';
}

QString logFileName(const QDateTime &start, int attempt)
{
    const QString stamp = start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return attempt <= 1 ? QStringLiteral("Log_%1.csv").arg(stamp)
                        : QStringLiteral("Log_%1_%2.csv").arg(stamp).arg(attempt);
}

LogWriter::~LogWriter()
{
    close();
}

bool LogWriter::createIn(const QString &folder, const QDateTime &start)
{
    if (!QDir().mkpath(folder))
        return false;
    // NewOnly: a file that appeared meanwhile is never replaced.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString path = folder + QLatin1Char('/') + logFileName(start, attempt);
        if (QFileInfo::exists(path))
            continue;
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            name = logFileName(start, attempt);
            return this->start();
        }
        if (QFileInfo::exists(path))
            continue;
        return false;
    }
    return false;
}

bool LogWriter::createAt(const QString &path)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    name = path;
    return start();
}

bool LogWriter::toStandardOutput()
{
    if (!file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    name = QStringLiteral("-");
    return start();
}

bool LogWriter::start()
{
    pending = logHeader();
    rowCount = 0;
    sinceWrite.start();
    return flush();
}

void LogWriter::add(const LogSample &sample)
{
    pending += logRow(sample);
    ++rowCount;
}

bool LogWriter::flushIfDue()
{
    return sinceWrite.elapsed() < flushIntervalMs || flush();
}

// One write of whole rows: a process killed between two writes leaves whole
// rows behind.
bool LogWriter::flush()
{
    sinceWrite.restart();
    if (pending.isEmpty())
        return true;
    if (!file.isOpen())
        return false;
    const qint64 before = file.pos();
    const bool written = file.write(pending) == pending.size();
    pending.clear();
    // A full disk may take part of the batch: the file goes back to its last
    // whole row.
    if (!written && !file.isSequential())
        file.resize(before);
    return written;
}

bool LogWriter::close()
{
    if (!file.isOpen())
        return true;
    const bool flushed = flush();
    file.close();
    return flushed;
}
