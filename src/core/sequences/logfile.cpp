#include "core/sequences/logfile.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fixed(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}

} // namespace

QByteArray logHeader()
{
    return "time,elapsed_s,voltage_V,current_A,power_W,charge_Ah,energy_Wh\n";
}

QDateTime localTimeAt(qint64 msSinceEpoch)
{
    // Whole seconds towards minus infinity, so that the offset is that of the
    // second the instant lies in also before 1970.
    const qint64 seconds = msSinceEpoch >= 0 ? msSinceEpoch / 1000 : -((999 - msSinceEpoch) / 1000);
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm local = {};
    if (!localtime_r(&at, &local))
        return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::OffsetFromUTC, static_cast<int>(local.tm_gmtoff));
}

void readLocalZone()
{
    tzset();
}

QByteArray logRow(const LogSample &sample)
{
    // The offset is written even where it is zero, never as "Z". It is
    // looked up once: each look at a local time's offset asks the system's
    // time zone again (a sample's time from localTimeAt() carries it).
    // ISO 8601 writes an offset in whole minutes, and Qt drops the seconds
    // of one that has them (a zone's local mean time, a TZ rule): the time is
    // written with the offset rounded to the minute, so that it still names
    // the instant the sample was taken.
    const int offset = qRound(sample.time.offsetFromUtc() / 60.0) * 60;
    QByteArray row = sample.time.toOffsetFromUtc(offset).toString(Qt::ISODateWithMs).toLatin1();
    if (offset == 0 && row.endsWith('Z'))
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
    return row + ',' + fixed(sample.chargeAh, 6) + ',' + fixed(sample.energyWh, 6) + '\n';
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
    if (!begun && createdHere)
        QFile::remove(name);
}

bool LogWriter::createIn(const QString &folder, const QDateTime &start)
{
    if (!QDir().mkpath(folder)) {
        reason = qt_error_string(errno);
        return false;
    }
    // NewOnly: a file that appeared meanwhile is never replaced.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString path = folder + QLatin1Char('/') + logFileName(start, attempt);
        if (QFileInfo::exists(path))
            continue;
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            name = logFileName(start, attempt);
            return true;
        }
        if (QFileInfo::exists(path))
            continue;
        reason = file.errorString();
        return false;
    }
    return false;
}

bool LogWriter::createAt(const QString &path)
{
    // No name is no file, as the system says it; Qt would warn of it first.
    if (path.isEmpty()) {
        reason = qt_error_string(ENOENT);
        return false;
    }
    const bool existed = QFileInfo::exists(path);
    file.setFileName(path);
    // Append keeps what the file holds until the log begins; a device (a
    // pipe, /dev/null) has nothing to keep and cannot seek to its end.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (!existed || QFileInfo(path).isFile())
        mode |= QIODevice::Append;
    if (!file.open(mode)) {
        reason = file.errorString();
        return false;
    }
    name = path;
    createdHere = !existed;
    emptyOnBegin = existed && !file.isSequential();
    return true;
}

bool LogWriter::toStandardOutput()
{
    // Rows go to the descriptor itself: the C stream would hold them in its
    // buffer and hand them on in lumps cut anywhere. What the stream holds
    // goes first.
    std::fflush(stdout);
    if (!file.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    name = QStringLiteral("-");
    return true;
}

bool LogWriter::begin()
{
    begun = true;
    rowCount = 0;
    if (emptyOnBegin && !file.resize(0)) {
        reason = file.errorString();
        return false;
    }
    return write(logHeader());
}

bool LogWriter::add(const LogSample &sample)
{
    if (!write(logRow(sample)))
        return false;
    ++rowCount;
    return true;
}

// One write(2) of whole bytes, not QFile::write: that hides the reason when a
// full disk takes part of them. A file goes back to where it was, so that a
// failed row leaves no part of itself.
bool LogWriter::write(const QByteArray &bytes)
{
    const int fd = file.handle();
    if (fd < 0) {
        reason = qt_error_string(EBADF);
        return false;
    }
    struct stat before = {};
    const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = qt_error_string(written < 0 ? errno : ENOSPC);
            if (done > 0 && regular && ::ftruncate(fd, before.st_size) != 0)
                reason = qt_error_string(errno);
            return false;
        }
        done += written;
    }
    return true;
}

bool LogWriter::close()
{
    if (!file.isOpen())
        return true;
    file.close();
    if (file.error() == QFileDevice::NoError)
        return true;
    reason = file.errorString();
    return false;
}
