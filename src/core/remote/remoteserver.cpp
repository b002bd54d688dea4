#include "core/remote/remoteserver.h"

#include "core/link/portlist.h"
#include "core/process/runtimefolder.h"
#include "core/remote/closingline.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteclient.h"
#include "core/remote/socketsender.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Transport = RemoteClient::Transport;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// The socket is bound under a name of its own and renamed into place: the
// place then never lacks a socket (a stale one is replaced at once), and the
// listener knows itself by the name it was bound to, so that closing it
// removes nothing at the place, where a newer owner's socket may be by then.
// Which file is the listener's own is remembered by its device and inode.
std::optional<int> boundSocket(const QString &path, RemoteServer::SocketFile *file, QString *error)
{
    // Never longer than the place's own name, which fits a socket's path.
    const QString staging = QFileInfo(path).path() + QStringLiteral("/.v%1").arg(::getpid(), 0, 16);
    const QByteArray stagingBytes = nativePath(staging);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(stagingBytes.size()) >= sizeof(address.sun_path)) {
        *error = QStringLiteral("the path %1 is too long for a socket").arg(staging);
        return std::nullopt;
    }
    std::memcpy(address.sun_path, stagingBytes.constData(), size_t(stagingBytes.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        *error = qt_error_string(errno);
        return std::nullopt;
    }
    ::unlink(stagingBytes.constData());
    struct stat status = {};
    // The folder is the user's alone; the socket is too, before anyone can
    // find it.
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
        && ::chmod(stagingBytes.constData(), 0600) == 0 && ::lstat(stagingBytes.constData(), &status) == 0
        && ::listen(descriptor, SOMAXCONN) == 0
        && ::rename(stagingBytes.constData(), nativePath(path).constData()) == 0;
    if (!bound) {
        *error = QStringLiteral("cannot listen at %1: %2").arg(path, qt_error_string(errno));
        ::close(descriptor);
        ::unlink(stagingBytes.constData());
        return std::nullopt;
    }
    file->device = quint64(status.st_dev);
    file->inode = quint64(status.st_ino);
    return descriptor;
}

void removeOwnSocket(const QString &path, const RemoteServer::SocketFile &file)
{
    struct stat status = {};
    const QByteArray bytes = nativePath(path);
    if (::lstat(bytes.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && quint64(status.st_dev) == file.device
        && quint64(status.st_ino) == file.inode)
        ::unlink(bytes.constData());
}

// The local and the TCP listener are made, fed and taken down alike; Qt
// gives their classes no common base, so these steps serve either. A
// listener that cannot listen is gone again, with the reason in error.
template <class Server, class Listen, class Accept>
Server *listening(QObject *owner, Listen listen, Accept accept, QString *error)
{
    auto *server = new Server(owner);
    if (!listen(*server)) {
        *error = server->errorString();
        delete server;
        return nullptr;
    }
    QObject::connect(server, &Server::newConnection, owner, [server, accept] {
        while (auto *socket = server->nextPendingConnection())
            accept(socket);
    });
    return server;
}

// False when there was none to close.
template <class Server>
bool closeListener(Server *&server)
{
    if (!server)
        return false;
    server->close();
    delete server;
    server = nullptr;
    return true;
}

QString tcpPeer(const QTcpSocket &socket)
{
    const QString peer = socket.peerAddress().protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]:%2")
                                                                                          : QStringLiteral("%1:%2");
    return peer.arg(socket.peerAddress().toString()).arg(socket.peerPort());
}

// Either kind of client socket is bounded, known by its descriptor and
// aborted alike; false for a socket of the other kind.
template <class Socket>
bool takeSocket(QIODevice *device, qintptr *descriptor, std::function<void()> *abort)
{
    auto *socket = qobject_cast<Socket *>(device);
    if (!socket)
        return false;
    socket->setReadBufferSize(RemoteClient::ReadBufferBytes);
    *descriptor = socket->socketDescriptor();
    *abort = [guarded = QPointer<Socket>(socket)] {
        if (guarded)
            guarded->abort();
    };
    return true;
}

// QIODevice has no disconnected signal; each kind of socket has its own.
template <class Slot>
void whenDisconnected(QIODevice *socket, QObject *context, Slot slot)
{
    if (auto *localSocket = qobject_cast<QLocalSocket *>(socket))
        QObject::connect(localSocket, &QLocalSocket::disconnected, context, slot);
    else if (auto *tcpSocket = qobject_cast<QTcpSocket *>(socket))
        QObject::connect(tcpSocket, &QTcpSocket::disconnected, context, slot);
}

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
    while (!closing.empty())
        dropClient(closing.front().get());
}

bool RemoteServer::listenLocal(const QString &portName)
{
    closeLocal();
    QString why;
    if (!makeRuntimeFolder(&why)) {
        error = why;
        return false;
    }
    const QString path = ownerSocketPath(portName);
    if (path.isEmpty()) {
        error = QStringLiteral("no device \"%1\"").arg(portName);
        return false;
    }
    // A socket file stays behind when its owner died; one whose owner still
    // listens is never taken from it.
    if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && askOwner(path, {}, LiveOwnerCheckMs)) {
        error = QStringLiteral("another program serves this port at %1").arg(path);
        return false;
    }
    const std::optional<int> descriptor = boundSocket(path, &socketFile, &error);
    if (!descriptor)
        return false;
    local = listening<QLocalServer>(
        this, [&](QLocalServer &server) { return server.listen(*descriptor); },
        [this](QLocalSocket *socket) {
            addClient(socket, int(Transport::Local), QStringLiteral("a program on the local socket"));
        },
        &error);
    if (!local) {
        ::close(*descriptor);
        removeOwnSocket(path, socketFile);
        return false;
    }
    localSocketPath = path;
    return true;
}

void RemoteServer::closeLocal()
{
    closeClients(int(Transport::Local));
    if (!closeListener(local))
        return;
    removeOwnSocket(localSocketPath, socketFile);
    localSocketPath.clear();
}

bool RemoteServer::listenTcp(const QHostAddress &address, quint16 port)
{
    closeTcp();
    tcp = listening<QTcpServer>(
        this, [&](QTcpServer &server) { return server.listen(address, port); },
        [this](QTcpSocket *socket) { addClient(socket, int(Transport::Tcp), tcpPeer(*socket)); }, &error);
    return tcp != nullptr;
}

void RemoteServer::closeTcp()
{
    closeClients(int(Transport::Tcp));
    closeListener(tcp);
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

void RemoteServer::serveDevice(const QString &portName)
{
    const QString now = deviceOfPort(portName);
    if (now.isEmpty() || now == device)
        return;
    if (!device.isEmpty()) {
        const std::vector<std::shared_ptr<RemoteClient>> served = clients;
        for (const auto &client : served)
            startClosing(client, otherDeviceClosingLine(now));
    }
    device = now;
}

QString RemoteServer::errorString() const
{
    return error;
}

// The socket is the server's own from here, so that closing a listener does
// not take a socket from under a line being handled.
void RemoteServer::addClient(QIODevice *socket, int transport, const QString &peer)
{
    socket->setParent(this);
    std::function<void()> abort;
    qintptr descriptor = -1;
    if (!takeSocket<QLocalSocket>(socket, &descriptor, &abort))
        takeSocket<QTcpSocket>(socket, &descriptor, &abort);
    auto sender = std::make_unique<SocketSender>(descriptor);
    if (!sender->valid()) {
        abort();
        socket->deleteLater();
        return;
    }
    auto client
        = std::make_shared<RemoteClient>(socket, Transport(transport), abort, std::move(sender), instrument, version);
    if (int(clientsOf(transport).size()) >= MaxClients) {
        emit clientRefused(peer);
        startClosing(client, busyClosingLine(MaxClients));
        return;
    }
    const RemoteClient *key = client.get();
    clients.push_back(client);
    connect(socket, &QIODevice::readyRead, this, [this, key] {
        if (const std::shared_ptr<RemoteClient> served = servedClient(key))
            takeLines(served);
        scheduleTurn();
    });
    whenDisconnected(socket, this, [this, key] { inputEnded(key); });
    // Everything out after the client's end, or the client gone: queued, as
    // the sender says so from within a write.
    connect(
        client->sender(), &SocketSender::finished, this, [this, key] { dropClient(key); }, Qt::QueuedConnection);
    emit clientCountChanged(clientCount());
    takeLines(client);
    scheduleTurn();
}

std::shared_ptr<RemoteClient> RemoteServer::servedClient(const RemoteClient *client) const
{
    for (const auto &c : clients) {
        if (c.get() == client)
            return c;
    }
    return nullptr;
}

void RemoteServer::takeLines(const std::shared_ptr<RemoteClient> &client)
{
    client->readLines();
    // A browser's request: its lines are never run, whatever came with them.
    if (client->hostile())
        dropClient(client.get());
}

// The client ended its sending side, or closed: its lines are answered, then
// the connection ends.
void RemoteServer::inputEnded(const RemoteClient *client)
{
    const std::shared_ptr<RemoteClient> served = servedClient(client);
    if (!served)
        return;
    served->endInput();
    if (served->hostile()) {
        dropClient(client);
        return;
    }
    finishWhenAnswered(served);
    scheduleTurn();
}

void RemoteServer::finishWhenAnswered(const std::shared_ptr<RemoteClient> &client)
{
    if (client->inputEnded() && !client->hasLine())
        client->sender()->finish();
}

void RemoteServer::startClosing(const std::shared_ptr<RemoteClient> &client, const QByteArray &line)
{
    const bool served = servedClient(client.get()) != nullptr;
    if (served) {
        clients.erase(std::find(clients.begin(), clients.end(), client));
        emit clientCountChanged(clientCount());
    }
    QIODevice *socket = client->socket();
    if (socket)
        socket->disconnect(this);
    client->sender()->disconnect(this);
    if (!socket || int(closing.size()) >= MaxClosing) {
        client->abort();
        if (socket)
            socket->deleteLater();
        return;
    }
    const RemoteClient *key = client.get();
    closing.push_back(client);
    client->closeWith(line);
    connect(socket, &QIODevice::readyRead, this, [this, key] {
        for (const auto &c : closing) {
            if (c.get() == key)
                c->readLines();
        }
    });
    whenDisconnected(socket, this, [this, key] { dropClient(key); });
    QTimer::singleShot(ClosingLingerMs, this, [this, key] { dropClient(key); });
}

// Its waiting lines go with it; a line being handled finishes on the
// parser, which lives as long as the turn holds it.
void RemoteServer::dropClient(const RemoteClient *client)
{
    const auto same = [client](const std::shared_ptr<RemoteClient> &c) { return c.get() == client; };
    std::shared_ptr<RemoteClient> held;
    bool served = false;
    if (const auto found = std::find_if(clients.begin(), clients.end(), same); found != clients.end()) {
        held = *found;
        clients.erase(found);
        served = true;
    } else if (const auto told = std::find_if(closing.begin(), closing.end(), same); told != closing.end()) {
        held = *told;
        closing.erase(told);
    } else {
        return;
    }
    held->sender()->disconnect(this);
    if (QIODevice *socket = held->socket()) {
        socket->disconnect(this);
        held->abort();
        socket->deleteLater();
    } else {
        held->abort();
    }
    if (served)
        emit clientCountChanged(clientCount());
}

std::vector<const RemoteClient *> RemoteServer::clientsOf(int transport) const
{
    std::vector<const RemoteClient *> same;
    for (const auto &client : clients) {
        if (int(client->transport()) == transport)
            same.push_back(client.get());
    }
    return same;
}

void RemoteServer::closeClients(int transport)
{
    for (const RemoteClient *client : clientsOf(transport))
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
                   // Dropped or being closed meanwhile: nothing more of it.
                   if (servedClient(client.get())) {
                       if (!client->writeAnswer(*answer, MaxUnreadReplyBytes)) {
                           dropClient(client.get());
                       } else {
                           takeLines(client);
                           finishWhenAnswered(client);
                       }
                   }
                   scheduleTurn();
               });
        return;
    }
    scheduleTurn();
}
