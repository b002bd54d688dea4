#include "core/remote/remoteserver.h"

#include "core/process/runtimefolder.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteclient.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

using Transport = RemoteClient::Transport;

} // namespace

RemoteServer::RemoteServer(ScpiInstrument &instrument, QString version, QObject *parent)
    : QObject(parent)
    , instrument(instrument)
    , version(std::move(version))
    , runner([](const std::function<void()> &work, const std::function<void()> &done) {
        work();
        done();
    })
    , turn(new QTimer(this))
{
    // Zero time: the turn comes once the events already waiting (the owner's
    // timers, other sockets) have had theirs.
    turn->setSingleShot(true);
    turn->setInterval(0);
    connect(turn, &QTimer::timeout, this, &RemoteServer::handleOneLine);
}

RemoteServer::~RemoteServer()
{
    closeLocal();
    closeTcp();
}

bool RemoteServer::listenLocal(const QString &portName)
{
    closeLocal();
    const QString path = ownerSocketPath(portName);
    if (path.isEmpty()) {
        error = QStringLiteral("no runtime folder (XDG_RUNTIME_DIR) or no device \"%1\"").arg(portName);
        return false;
    }
    if (!makeRuntimeFolder(QFileInfo(path).path())) {
        error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).path());
        return false;
    }
    // A socket file stays behind when its owner died; one whose owner still
    // listens is never taken from it.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (askOwner(path, {}, LiveOwnerCheckMs)) {
            error = QStringLiteral("another program serves this port at %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        error = server->errorString();
        delete server;
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    local = server;
    localSocketPath = path;
    connect(local, &QLocalServer::newConnection, this, &RemoteServer::acceptLocal);
    return true;
}

void RemoteServer::closeLocal()
{
    closeClients(int(Transport::Local));
    if (!local)
        return;
    local->close();
    delete local;
    local = nullptr;
    QLocalServer::removeServer(localSocketPath);
    localSocketPath.clear();
}

bool RemoteServer::listenTcp(const QHostAddress &address, quint16 port)
{
    closeTcp();
    auto *server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        error = server->errorString();
        delete server;
        return false;
    }
    tcp = server;
    connect(tcp, &QTcpServer::newConnection, this, &RemoteServer::acceptTcp);
    return true;
}

void RemoteServer::closeTcp()
{
    closeClients(int(Transport::Tcp));
    if (!tcp)
        return;
    tcp->close();
    delete tcp;
    tcp = nullptr;
}

QString RemoteServer::localPath() const
{
    return localSocketPath;
}

bool RemoteServer::tcpListening() const
{
    return tcp != nullptr;
}

QHostAddress RemoteServer::tcpAddress() const
{
    return tcp ? tcp->serverAddress() : QHostAddress();
}

quint16 RemoteServer::tcpPort() const
{
    return tcp ? tcp->serverPort() : 0;
}

int RemoteServer::clientCount() const
{
    return static_cast<int>(clients.size());
}

QString RemoteServer::errorString() const
{
    return error;
}

void RemoteServer::acceptLocal()
{
    while (QLocalSocket *socket = local->nextPendingConnection())
        addClient(socket, int(Transport::Local), QStringLiteral("a program on the local socket"));
}

void RemoteServer::acceptTcp()
{
    while (QTcpSocket *socket = tcp->nextPendingConnection()) {
        const QString peer = socket->peerAddress().protocol() == QAbstractSocket::IPv6Protocol
            ? QStringLiteral("[%1]:%2")
            : QStringLiteral("%1:%2");
        addClient(socket, int(Transport::Tcp), peer.arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    }
}

// The socket is the server's own from here, so that closing a listener does
// not take a socket from under a line being handled.
void RemoteServer::addClient(QIODevice *socket, int transport, const QString &peer)
{
    socket->setParent(this);
    QPointer<QIODevice> guarded(socket);
    std::function<void()> abort;
    if (auto *localSocket = qobject_cast<QLocalSocket *>(socket)) {
        localSocket->setReadBufferSize(RemoteClient::ReadBufferBytes);
        abort = [guarded] {
            if (auto *s = qobject_cast<QLocalSocket *>(guarded.data()))
                s->abort();
        };
    } else if (auto *tcpSocket = qobject_cast<QTcpSocket *>(socket)) {
        tcpSocket->setReadBufferSize(RemoteClient::ReadBufferBytes);
        abort = [guarded] {
            if (auto *s = qobject_cast<QTcpSocket *>(guarded.data()))
                s->abort();
        };
    }
    if (clientCount() >= MaxClients) {
        abort();
        socket->deleteLater();
        emit clientRefused(peer);
        return;
    }
    auto client = std::make_shared<RemoteClient>(socket, Transport(transport), abort, instrument, version);
    const RemoteClient *key = client.get();
    clients.push_back(client);
    connect(socket, &QIODevice::readyRead, this, [this, key] {
        for (const auto &c : clients) {
            if (c.get() == key)
                c->readLines();
        }
        scheduleTurn();
    });
    if (auto *localSocket = qobject_cast<QLocalSocket *>(socket))
        connect(localSocket, &QLocalSocket::disconnected, this, [this, key] { dropClient(key); });
    else if (auto *tcpSocket = qobject_cast<QTcpSocket *>(socket))
        connect(tcpSocket, &QTcpSocket::disconnected, this, [this, key] { dropClient(key); });
    emit clientCountChanged(clientCount());
    client->readLines();
    scheduleTurn();
}

// Its waiting lines go with it; a line being handled finishes on the
// parser, which lives as long as the turn holds it.
void RemoteServer::dropClient(const RemoteClient *client)
{
    const auto found = std::find_if(clients.begin(), clients.end(),
                                    [client](const std::shared_ptr<RemoteClient> &c) { return c.get() == client; });
    if (found == clients.end())
        return;
    const std::shared_ptr<RemoteClient> held = *found;
    clients.erase(found);
    if (QIODevice *socket = held->socket()) {
        socket->disconnect(this);
        held->abort();
        socket->deleteLater();
    }
    emit clientCountChanged(clientCount());
}

void RemoteServer::closeClients(int transport)
{
    std::vector<const RemoteClient *> closing;
    for (const auto &client : clients) {
        if (int(client->transport()) == transport)
            closing.push_back(client.get());
    }
    for (const RemoteClient *client : closing)
        dropClient(client);
}

void RemoteServer::setRunner(Runner run)
{
    runner = std::move(run);
}

void RemoteServer::scheduleTurn()
{
    if (turn->isActive() || commandUnderWay)
        return;
    for (const auto &client : clients) {
        if (client->hasLine()) {
            turn->start();
            return;
        }
    }
}

void RemoteServer::handleOneLine()
{
    const size_t count = clients.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t at = (nextClient + i) % count;
        const std::shared_ptr<RemoteClient> client = clients[at];
        if (!client->hasLine())
            continue;
        nextClient = at + 1;
        // The line leaves the client's queue here, where the socket feeds
        // it; the parser answers its next command where the runner runs the
        // work, and the answer is written here again once the line is done.
        // The client is held until then: it may be dropped meanwhile, and
        // its parser must outlive the work.
        const std::shared_ptr<RemoteClient::Answer> answer = client->takeLine();
        commandUnderWay = true;
        runner([client, answer] { client->answer(*answer); },
               [this, client, answer] {
                   commandUnderWay = false;
                   if (!client->writeAnswer(*answer, MaxUnreadReplyBytes))
                       dropClient(client.get());
                   else
                       client->readLines();
                   scheduleTurn();
               });
        return;
    }
    scheduleTurn();
}
