// The instrument server: other programs reach the supply through the owner of
// the line, on a local socket private to the user and, when asked, on TCP.
//
// Each command of a client's line is handled in a turn of the event loop of
// its own, one at a time, the clients in turn, so the owner's poll, a play or
// a log waits behind at most one client command, however many a line joins
// with ";", and each answer goes to the socket whose line it answers. Where
// a command's work runs is the owner's choice (its runner): at once on this
// thread, or queued with the owner's own exchanges on the thread that owns
// the line.
//
// Local and TCP clients are counted apart, so that programs on the network
// can never take the places of the user's own on the local socket. A client
// the server closes itself (one too many, or one that came for a device the
// owner no longer holds) is told why in one line first; a client whose line
// looks like a browser's request is closed at once, and nothing more of it
// runs.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QLocalServer;
class QTcpServer;
class QTimer;
class RemoteClient;
class ScpiInstrument;

class RemoteServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxClients = 8;                     // of each kind, local and TCP: a 9th is told so and closed
    static constexpr qint64 MaxUnreadReplyBytes = 64 * 1024; // a client that lets this much wait is dropped
    // How long a socket found at the local path has to show that a live
    // owner listens there before it is taken for one left by a dead owner.
    static constexpr int LiveOwnerCheckMs = 1000;
    // A client told why it is closed has this long to read it and close its
    // side, so that its last bytes are not met with a reset that could take
    // the line from it; at most so many wait so at once.
    static constexpr int ClosingLingerMs = 1000;
    static constexpr int MaxClosing = 2 * MaxClients;

    // Runs a client line's work (the parser, and through it the instrument)
    // where the line may be used, then its done on this server's thread.
    using Runner = std::function<void(std::function<void()> work, std::function<void()> done)>;

    RemoteServer(ScpiInstrument &instrument, QString version, QObject *parent = nullptr);
    ~RemoteServer() override; // closes every client, removes the local socket file if it is still its own

    // At ownerSocketPath(portName), private to the user (0600), in the
    // runtime folder only when that is the user's alone.
    bool listenLocal(const QString &portName);
    // Closes the local socket and its clients.
    void closeLocal();
    bool listenTcp(const QHostAddress &address, quint16 port);
    // Closes the TCP socket and its clients.
    void closeTcp();
    QString localPath() const;
    bool tcpListening() const;
    QHostAddress tcpAddress() const;
    quint16 tcpPort() const;
    int clientCount() const;
    // The device (its node, links resolved) the clients come for. Another
    // one than before closes every client, telling each why; the same one,
    // as after an unplug, keeps them.
    void serveDevice(const QString &portName);
    QString errorString() const; // why the last listen failed
    // By default the work and its done run at once, in turn.
    void setRunner(Runner runner);

    // The local socket's file as it was made: only that file is removed when
    // the socket closes.
    struct SocketFile
    {
        quint64 device = 0;
        quint64 inode = 0;
    };

signals:
    void clientCountChanged(int count);
    void clientRefused(const QString &peer); // the 9th client, closed at once

private:
    void addClient(QIODevice *socket, int transport, const QString &peer);
    std::shared_ptr<RemoteClient> servedClient(const RemoteClient *client) const;
    void takeLines(const std::shared_ptr<RemoteClient> &client);
    void inputEnded(const RemoteClient *client);
    void finishWhenAnswered(const std::shared_ptr<RemoteClient> &client);
    void startClosing(const std::shared_ptr<RemoteClient> &client, const QByteArray &line);
    void dropClient(const RemoteClient *client);
    // The clients served of one kind, local or TCP, each kind counted apart.
    std::vector<const RemoteClient *> clientsOf(int transport) const;
    void closeClients(int transport);
    void scheduleTurn();
    void handleOneLine();

    ScpiInstrument &instrument;
    QString version;
    QLocalServer *local = nullptr;
    QTcpServer *tcp = nullptr;
    QString localSocketPath;
    SocketFile socketFile;
    QString error;
    std::vector<std::shared_ptr<RemoteClient>> clients;
    std::vector<std::shared_ptr<RemoteClient>> closing; // told why, waiting for the peer's close
    QString device;
    size_t nextClient = 0; // where the round of turns goes on
    Runner runner;
    bool commandUnderWay = false; // one client command at a time, until its outcome is back
    QTimer *turn;
};
