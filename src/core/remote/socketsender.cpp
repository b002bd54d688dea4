/*
 * Sends bytes on a socket without blocking, keeping what the kernel does not take yet in pending.
 * send and the write notifier both lead to sendPending, which goes on until the buffer is empty or
 * the socket is full. After finish no more bytes are accepted, and finished is emitted once the
 * rest is out or sending has failed.
 */
#include "core/remote/socketsender.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

SocketSender::SocketSender(qintptr socketDescriptor, QObject *parent)
    : QObject(parent)
{
    // A duplicate descriptor, so that closing it here leaves the caller's own open.
    if (socketDescriptor >= 0)
        fd = ::fcntl(static_cast<int>(socketDescriptor), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A socket with room is writable nearly all the time; left on, the notifier would fire with
    // nothing to send.
    writable->setEnabled(false);
    connect(writable, &QSocketNotifier::activated, this, &SocketSender::sendPending);
}

SocketSender::~SocketSender()
{
    close();
}

bool SocketSender::send(const QByteArray &bytes)
{
    if (fd < 0 || broken || ending)
        return false;
    pending += bytes;
    sendPending();
    return !broken;
}

void SocketSender::sendPending()
{
    while (fd >= 0 && !pending.isEmpty()) {
        // A peer that has gone gives an error here instead of a SIGPIPE that could end the
        // process.
        const ssize_t sent = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // A partial send is normal: 400 of 1000 bytes taken leaves 600 for the next round.
            pending.remove(0, int(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writable->setEnabled(true);
            return;
        }
        fail();
        return;
    }
    if (writable)
        writable->setEnabled(false);
    if (ending && fd >= 0) {
        ::shutdown(fd, SHUT_WR);
        emit finished();
    }
}

void SocketSender::finish()
{
    if (ending)
        return;
    // Set before sendPending, which shuts down the write side only when it sees this.
    ending = true;
    if (fd < 0 || broken) {
        emit finished();
        return;
    }
    sendPending();
}

void SocketSender::fail()
{
    broken = true;
    pending.clear();
    if (writable)
        writable->setEnabled(false);
    emit finished();
}

void SocketSender::close()
{
    if (writable) {
        // The notifier goes before the descriptor it watches is closed.
        writable->setEnabled(false);
        delete writable;
        writable = nullptr;
    }
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    pending.clear();
}
