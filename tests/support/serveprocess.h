// voltiqon-cli serve as a child process, on a free TCP port of this machine
// and on the owner's local socket, for tests that go through it.
#pragma once

#include "support/toolprocess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

class ServeProcess
{
public:
    explicit ServeProcess(const QString &program);
    // Ends it as SIGTERM does, so that it removes its sockets; killed when it
    // does not end.
    ~ServeProcess();

    // Ready once it says where it serves: false unless that is a TCP port
    // and a local socket.
    // Options given go before the command ("--rating", "30,4").
    bool start(const QStringList &options = QStringList());
    // "127.0.0.1:PORT", as --remote takes it.
    QString tcp() const;
    // One line over TCP, and its answer, on one connection (one error queue)
    // that is made again when serve dropped it; the server is another
    // process, so blocking waits do.
    QByteArray ask(const QByteArray &line);

    ToolProcess tool;
    // What it said once ready, the TCP port and the local socket in it.
    QString line;
    quint16 port = 0;
    QString path;

private:
    QString program;
    QTcpSocket client;
};
