// Who holds a serial port that would not open. The serial module keeps a lock
// file "LCK..<name>" in the first usable of the usual lock folders while a
// program has the port open, holding that program's process id: as Qt
// writes it ("1234", then its name and host on lines of their own) or as
// UUCP tools do ("      1234"). The process id names the program in /proc.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QSerialPort;

struct PortHolder
{
    qint64 pid = 0;
    QString program; // as /proc/<pid>/comm gives it; empty when unknown
};

// The lock folders the serial module looks in, in its order.
QStringList serialLockFolders();

// The lock file's name for a port: "LCK..korad" for "korad" or "/dev/korad",
// "LCK..serial_by-id_x" for "/dev/serial/by-id/x".
QString portLockName(const QString &portName);

// The running process that the port's lock file names; nothing when there is
// no lock file, it names no process id, or that process has ended.
std::optional<PortHolder> portHolder(const QString &portName, const QStringList &lockFolders = serialLockFolders());

// Whether a port that did not open is held by another program: its lock
// file names a running process, or the device itself said it is busy.
bool portInUse(const QSerialPort &port, const std::optional<PortHolder> &holder);

// "in use by minicom (pid 1234)", or "in use by another program" when no
// lock file tells which.
QString portInUseText(const std::optional<PortHolder> &holder);
