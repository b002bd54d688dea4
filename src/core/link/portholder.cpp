/*
 * Finds the running process that holds a serial port and words the answer for the user. portHolder
 * builds the lock file's name from the port's, tries it in each folder in turn, and checks the
 * process id it reads against /proc. Its result, or nothing, goes to portInUse, which also weighs
 * the port's own error, and to portInUseText. No answer is kept, so each holds only for the moment
 * of asking.
 */
#include "core/link/portholder.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

QStringList serialLockFolders()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

QString portLockName(const QString &portName)
{
    QString name = portName;
    // A path outside /dev keeps its leading slash as an underscore: "/tmp/x" gives "LCK.._tmp_x".
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    return QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

namespace {

// The process id a lock file holds: a number on its first line, or four
// bytes of an int as old UUCP tools wrote it.
qint64 lockPid(const QByteArray &bytes)
{
    bool number = false;
    const qint64 pid = bytes.split('\n').value(0).trimmed().toLongLong(&number);
    if (number)
        return pid > 0 ? pid : 0;
    // Text is tried first, so the four characters "1234" are process 1234 and not the bytes of an
    // int.
    if (bytes.size() == int(sizeof(qint32))) {
        qint32 binary = 0;
        std::memcpy(&binary, bytes.constData(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    return 0;
}

} // namespace

std::optional<PortHolder> portHolder(const QString &portName, const QStringList &lockFolders)
{
    const QString lockName = portLockName(portName);
    for (const QString &folder : lockFolders) {
        QFile lock(folder + QLatin1Char('/') + lockName);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = lockPid(lock.read(256));
        const QString process = QStringLiteral("/proc/%1").arg(pid);
        // The first lock file that opens decides: when its process is gone, later folders are not
        // searched.
        if (pid <= 0 || !QFileInfo::exists(process))
            return std::nullopt;
        QFile comm(process + QStringLiteral("/comm"));
        PortHolder holder;
        holder.pid = pid;
        // The process may end before this read; the holder then keeps its id and an empty program.
        if (comm.open(QIODevice::ReadOnly))
            holder.program = QString::fromLocal8Bit(comm.readAll().trimmed());
        return holder;
    }
    return std::nullopt;
}

// PermissionError also comes when the user has no rights to the device, so without a holder the
// error's text must match too.
bool portInUse(const QSerialPort &port, const std::optional<PortHolder> &holder)
{
    // The serial module says only "Permission error" for a lock it could not
    // take and for a device another program opened for itself alone.
    return holder.has_value()
        || (port.error() == QSerialPort::PermissionError
            && (port.errorString() == QSerialPort::tr("Permission error while locking the device")
                || port.errorString() == qt_error_string(EBUSY)));
}

QString portInUseText(const std::optional<PortHolder> &holder)
{
    if (!holder)
        return QStringLiteral("in use by another program");
    const QString program = holder->program.isEmpty() ? QStringLiteral("a program") : holder->program;
    return QStringLiteral("in use by %1 (pid %2)").arg(program).arg(holder->pid);
}
