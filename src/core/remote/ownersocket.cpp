#include "core/remote/ownersocket.h"

#include "core/link/portlist.h"
#include "core/process/runtimefolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>

QString ownerSocketPath(const QString &portName)
{
    const QString path = devicePathInRuntimeFolder("scpi", portName);
    if (path.toLocal8Bit().size() <= maxSocketPathBytes)
        return path;
    // A local socket's path has room for so many bytes only: a deep runtime
    // folder or a long device path names the socket by a digest of the
    // device instead, the same for every program that looks for it.
    const QByteArray device = deviceOfPort(portName).toUtf8();
    return runtimeFolder() + QStringLiteral("scpi-")
        + QString::fromLatin1(QCryptographicHash::hash(device, QCryptographicHash::Sha1).toHex().left(16));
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
