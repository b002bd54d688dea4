// A client's sending side, on a copy of its socket's descriptor.
//
// Qt's sockets close both sides once the peer ends its own sending side, so
// a client that half-closes after its last line ("nc -N", a script that
// shuts its writing down and reads) would lose the answers to the lines it
// sent. Answers go out here instead, and this side stays open until they
// are out, whatever Qt made of the reading side meanwhile.
#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

class SocketSender : public QObject
{
    Q_OBJECT

public:
    // Copies the descriptor; valid() is false when it cannot be copied.
    explicit SocketSender(qintptr socketDescriptor, QObject *parent = nullptr);
    ~SocketSender() override;

    bool valid() const { return fd >= 0; }
    // Sends what the socket takes now and keeps the rest for when it takes
    // more; false once the peer is gone.
    bool send(const QByteArray &bytes);
    // Bytes kept because the peer does not read them.
    qint64 waiting() const { return pending.size(); }
    // Once everything kept is out, ends the sending side: the peer reads
    // its end after the last answer.
    void finish();
    // At once, whatever is kept.
    void close();

signals:
    // Everything is out and the sending side ended, or the peer is gone.
    void finished();

private:
    void sendPending();
    void fail();

    int fd = -1;
    QByteArray pending;
    QSocketNotifier *writable = nullptr;
    bool ending = false;
    bool broken = false;
};
