#include "core/remote/ownersocket.h"

#include "core/link/portlist.h"
#include "core/process/runtimefolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>

QString ownerSocketPath(const QString &portName)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty() || portName.isEmpty())
        return QString();
    const QString device = deviceOfPort(portName);
    if (device.isEmpty())
        return QString();
    const QString path = folder + QStringLiteral("scpi") + QString(device).replace(QLatin1Char('/'), QLatin1Char('_'));
    if (path.toLocal8Bit().size() <= maxSocketPathBytes)
        return path;
    // A local socket's path has room for so many bytes only: a deep runtime
    // folder or a long device path names the socket by a digest of the
    // device instead, the same for every program that looks for it.
    return folder + QStringLiteral("scpi-")
        + QString::fromLatin1(QCryptographicHash::hash(device.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

std::optional<QList<QByteArray>> askOwner(const QString &socketPath, const QList<QByteArray> &lines, int timeoutMs)
{
    if (socketPath.isEmpty())
        return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    int expected = 0;
    for (const QByteArray &line : lines) {
        socket.write(line + '\n');
        if (line.contains('?'))
            ++expected;
    }
    QList<QByteArray> responses;
    while (responses.size() < expected) {
        if (socket.canReadLine()) {
            responses.append(socket.readLine().chopped(1));
            continue;
        }
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return std::nullopt;
    }
    socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
    return responses;
}
