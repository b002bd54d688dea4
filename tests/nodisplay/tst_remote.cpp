// The instrument server on the emulated supply: clients on the local socket
// and on TCP in this process, each bound crossed (clients, line length,
// unread answers, bytes that are no text, a flood), values above the rating
// refused before the wire, sets locked, the local socket's file; and
// voltiqon-cli serve as a process: its line, SIGTERM, a taken port and an
// unplug.

#include "core/link/commandtext.h"
#include "core/link/serialhandler.h"
#include "core/process/runtimefolder.h"
#include "core/remote/closingline.h"
#include "core/remote/httprequest.h"
#include "core/remote/linkinstrument.h"
#include "core/remote/listenaddress.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteclient.h"
#include "core/remote/remoteserver.h"
#include "core/remote/scpierrorqueue.h"
#include "support/emulatedsupply.h"
#include "support/family.h"
#include "support/serveprocess.h"
#include "support/teststand.h"
#include "support/toolprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The emulated supply, the owner's link on it, and the server on that link.
struct Owner
{
    Owner(const EmulatorOptions &options = EmulatedSupply::fastOptions())
        : supply(options)
    { }

    bool start()
    {
        if (!supply.plugInAs() || !link.OpenPortNamed(QStringLiteral("korad")) || !link.Identify())
            return false;
        supply.emulator.clearTranscript();
        return server.listenLocal(QStringLiteral("korad"));
    }

    EmulatedSupply supply;
    SerialHandler link;
    LinkInstrument instrument{link};
    RemoteServer server{instrument, QStringLiteral("1.0")};
};

// A client of the local socket in this process; it waits with the event
// loop running, as the server is on this thread.
struct Client
{
    explicit Client(const QString &path) { socket.connectToServer(path); }

    QByteArray ask(const QByteArray &line, int timeoutMs = 5000)
    {
        socket.write(line + '\n');
        return answer(timeoutMs);
    }

    QByteArray answer(int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!socket.canReadLine() && clock.elapsed() < timeoutMs && socket.state() == QLocalSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return socket.canReadLine() ? socket.readLine().chopped(1) : QByteArray("(no answer)");
    }

    QLocalSocket socket;
};

// A client that is not Qt's: it writes what it is given without waiting and
// reads only when told, so that what it leaves unread stays with the server.
struct RawClient
{
    explicit RawClient(const QString &path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Writes what the socket takes now; false once the server has closed it.
    bool writeSome(const QByteArray &bytes, qint64 *at)
    {
        const ssize_t sent = ::send(fd, bytes.constData() + *at, size_t(bytes.size() - *at), MSG_NOSIGNAL);
        if (sent > 0)
            *at += sent;
        return sent >= 0 || errno == EAGAIN;
    }
    // One answer line, the event loop running meanwhile.
    QByteArray answer()
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        char byte = 0;
        while (!got.endsWith('\n') && clock.elapsed() < 5000) {
            if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 1)
                got += byte;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return got.endsWith('\n') ? got.chopped(1) : QByteArray("(no answer)");
    }
    void drain()
    {
        char buffer[65536];
        while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) { }
    }

    int fd = -1;
    bool connected = false;
};

// A client of a server in another process, as curl and nc are: plain
// blocking sockets; it may end its sending side and read on.
struct PlainClient
{
    static PlainClient tcp(quint16 port)
    {
        PlainClient client;
        client.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        client.connected = ::connect(client.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        return client;
    }
    static PlainClient local(const QString &path)
    {
        PlainClient client;
        client.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        client.connected = ::connect(client.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        return client;
    }
    PlainClient() = default;
    PlainClient(PlainClient &&other) noexcept
        : fd(std::exchange(other.fd, -1))
        , connected(other.connected)
    { }
    PlainClient &operator=(PlainClient &&) = delete;
    ~PlainClient()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool sendAll(const QByteArray &bytes)
    {
        qint64 at = 0;
        while (at < bytes.size()) {
            const ssize_t sent = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            at += sent;
        }
        return true;
    }
    void endSending() { ::shutdown(fd, SHUT_WR); }
    // What comes until the server closes, or until timeoutMs pass;
    // *closed says which.
    QByteArray readToEnd(int timeoutMs, bool *closed)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        *closed = false;
        while (clock.elapsed() < timeoutMs) {
            pollfd ready = {fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t read = ::recv(fd, buffer, sizeof buffer, 0);
            if (read <= 0) {
                *closed = true;
                break;
            }
            got.append(buffer, int(read));
        }
        return got;
    }
    QByteArray readLine(int timeoutMs = 5000)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        char byte = 0;
        while (!got.endsWith('\n') && clock.elapsed() < timeoutMs) {
            pollfd ready = {fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            if (::recv(fd, &byte, 1, 0) != 1)
                break;
            got += byte;
        }
        return got.endsWith('\n') ? got.chopped(1) : QByteArray("(no answer)");
    }

    int fd = -1;
    bool connected = false;
};

// What a process held at most, in KiB.
qint64 peakKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+)"));
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// The error the next SYST:ERR? gives, as its code.
int nextError(Client &client)
{
    return client.ask("SYST:ERR?").split(',').value(0).toInt();
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

bool transcriptHas(const EmulatedSupply &supply, const QString &command)
{
    return supply.commands().contains(command);
}

} // namespace

class RemoteTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void listenAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("port alone: this machine") << "5026" << true << "127.0.0.1" << 5026;
        QTest::newRow("every address") << "0.0.0.0:5025" << true << "0.0.0.0" << 5025;
        QTest::newRow("IPv6 in brackets") << "[::1]:5025" << true << "::1" << 5025;
        QTest::newRow("any free port") << "0" << true << "127.0.0.1" << 0;
        QTest::newRow("highest port") << "65535" << true << "127.0.0.1" << 65535;
        QTest::newRow("port too high") << "65536" << false << "" << 0;
        QTest::newRow("IPv6 without brackets") << "::1:5025" << false << "" << 0;
        QTest::newRow("IPv4 in brackets") << "[127.0.0.1]:5025" << false << "" << 0;
        QTest::newRow("no address") << "300.1.1.1:5025" << false << "" << 0;
        QTest::newRow("host name") << "localhost:5025" << false << "" << 0;
        QTest::newRow("no port") << "127.0.0.1:" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
    }

    void listenAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, address);
        QFETCH(int, port);
        const std::optional<ListenAddress> listen = parseListenAddress(text);
        QCOMPARE(listen.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(listen->address, QHostAddress(address));
        QCOMPARE(int(listen->port), port);
        QCOMPARE(parseListenAddress(listenAddressText(listen->address, listen->port))->address, listen->address);
    }

    // What a client sends reaches the supply as the command set spells it,
    // and the owner hears of each set the supply confirmed.
    void setsAndReadings()
    {
        Owner owner;
        QVERIFY(owner.start());
        owner.supply.driveLoad(12.0, 2.0);
        QSignalSpy voltage(&owner.instrument, &LinkInstrument::voltageSet);
        QSignalSpy current(&owner.instrument, &LinkInstrument::currentSet);
        QSignalSpy switched(&owner.instrument, &LinkInstrument::switchSet);
        Client client(owner.server.localPath());
        QVERIFY(client.ask("*IDN?").startsWith("Voltiqon,"));
        QCOMPARE(client.ask("MEAS:VOLT?"), QByteArray("12.00"));
        QCOMPARE(client.ask("MEAS:CURR?"), QByteArray("1.200"));
        QCOMPARE(client.ask("MEAS:POW?"), QByteArray("14.400"));
        QCOMPARE(client.ask("VOLT 5;VOLT?"), QByteArray("5.00"));
        QCOMPARE(client.ask("CURR 0.25;CURR?"), QByteArray("0.250"));
        QCOMPARE(client.ask("OUTP OFF;OUTP?"), QByteArray("0"));
        QCOMPARE(nextError(client), 0);
        QVERIFY(transcriptHas(owner.supply, "VSET1:05.00"));
        QVERIFY(transcriptHas(owner.supply, "ISET1:0.250"));
        QVERIFY(transcriptHas(owner.supply, "OUT0"));
        QCOMPARE(voltage.count(), 1);
        QCOMPARE(voltage.at(0).at(0).toDouble(), 5.0);
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.at(0).at(0).toDouble(), 0.25);
        QCOMPARE(switched.count(), 1);
        QCOMPARE(switched.at(0).at(1).toBool(), false);
    }

    // No byte of a client reaches the wire unchecked: a value above what may
    // be set now, a line with a byte that is no text, a set while the owner
    // locks them.
    void refusedBeforeTheWire_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("error");
        QTest::newRow("supply's own form above 30 V") << QByteArray("VSET1:99") << false << -222;
        QTest::newRow("above 30 V") << QByteArray("VOLT 30.01") << false << -222;
        QTest::newRow("above 5 A") << QByteArray("CURR 5.001") << false << -222;
        QTest::newRow("control byte") << QByteArray("VOLT 5\x01") << false << -102;
        QTest::newRow("byte above 126") << QByteArray("VSET1:05.00\xbc") << false << -102;
        QTest::newRow("NUL in the line") << QByteArray("OUT1\0OUT0", 9) << false << -102;
        QTest::newRow("set while a play runs") << QByteArray("VOLT 5") << true << -221;
        QTest::newRow("output while a play runs") << QByteArray("OUTP ON") << true << -221;
    }

    void refusedBeforeTheWire()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, locked);
        QFETCH(int, error);
        Owner owner;
        QVERIFY(owner.start());
        owner.instrument.setSetsLocked([locked] { return locked; });
        QSignalSpy voltage(&owner.instrument, &LinkInstrument::voltageSet);
        Client client(owner.server.localPath());
        client.socket.write(line + '\n');
        QCOMPARE(nextError(client), error);
        QCOMPARE(owner.supply.received(), QByteArray());
        QCOMPARE(voltage.count(), 0);
    }

    // No reading is made up: a supply that does not answer gives the
    // no-number answer and a hardware error.
    void silentSupply()
    {
        Owner owner;
        QVERIFY(owner.start());
        EmulatorOptions options = owner.supply.emulator.options();
        options.silent = true;
        owner.supply.emulator.setOptions(options);
        Client client(owner.server.localPath());
        QCOMPARE(client.ask("MEAS:VOLT?"), QByteArray("9.91E37"));
        QCOMPARE(nextError(client), -240);
        QCOMPARE(client.ask("MEAS:POW?"), QByteArray("9.91E37"));
        QCOMPARE(nextError(client), -240);
    }

    // Each bit of the standard event register, crossed by the event that
    // sets it on the emulated supply, and cleared by *CLS.
    void eventStatusBits_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("eventStatus");
        QByteArrayList overflow;
        for (int i = 0; i <= ScpiErrorQueue::MaxEntries; ++i)
            overflow << "FOO";
        QTest::newRow("operation complete") << QByteArrayList{"*OPC"} << false << 1;
        QTest::newRow("device error: the queue overflowed") << overflow << false << (8 | 32);
        QTest::newRow("execution error: above the rating") << QByteArrayList{"VOLT 31"} << false << 16;
        QTest::newRow("execution error: the supply is silent") << QByteArrayList{"MEAS:CURR?"} << true << 16;
        QTest::newRow("command error: no such header") << QByteArrayList{"VOLTS 5"} << false << 32;
        QTest::newRow("command error: a second parameter") << QByteArrayList{"VOLT 5,6"} << false << 32;
    }

    void eventStatusBits()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(bool, silent);
        QFETCH(int, eventStatus);
        Owner owner;
        QVERIFY(owner.start());
        owner.supply.driveLoad(5.0, 1.0);
        Client client(owner.server.localPath());
        // A new connection has its power-on event, which *ESE can summarise.
        QCOMPARE(client.ask("*ESE 255;*STB?"), QByteArray("32"));
        QCOMPARE(client.ask("*ESR?"), QByteArray("128"));
        QCOMPARE(client.ask("*STB?"), QByteArray("0"));
        if (silent) {
            EmulatorOptions options = owner.supply.emulator.options();
            options.silent = true;
            owner.supply.emulator.setOptions(options);
        }
        const auto send = [&client](const QByteArrayList &lines) {
            for (const QByteArray &line : lines) {
                if (line.contains('?'))
                    client.ask(line);
                else
                    client.socket.write(line + '\n');
            }
        };
        send(lines);
        const int errorWaits = eventStatus == 1 ? 0 : 4;
        QCOMPARE(client.ask("*STB?"), QByteArray::number(errorWaits | 32));
        QCOMPARE(client.ask("*CLS;*STB?;*ESR?"), QByteArray("0;0"));
        QCOMPARE(client.ask("SYST:ERR:COUN?"), QByteArray("0"));
        send(lines);
        QCOMPARE(client.ask("*ESR?"), QByteArray::number(eventStatus));
    }

    // The OPERation and QUEStionable registers follow the supply: CV and CC
    // as the emulator regulates, a supply that does not answer; their events
    // latch what rose until read or cleared by *CLS, and *STB? summarises
    // what is enabled, as a client without a service request line polls it.
    void statusFollowsTheSupply()
    {
        Owner owner;
        QVERIFY(owner.start());
        owner.supply.driveLoad(5.0, 1.0);
        Client client(owner.server.localPath());
        QCOMPARE(client.ask("*CLS;STAT:QUES:ENAB 513;:STAT:OPER:ENAB 1024;*SRE 136;*STB?"), QByteArray("0"));
        QCOMPARE(client.ask("STAT:OPER:COND?;:STAT:QUES:COND?"), QByteArray("2304;0"));
        QCOMPARE(client.ask("MEAS:CURR?"), QByteArray("0.500"));

        // The 10 ohm load would draw 0.5 A: a limit of 0.2 A regulates the current.
        owner.supply.driveLoad(5.0, 0.2);
        QCOMPARE(client.ask("*STB?"), QByteArray("200"));
        QCOMPARE(client.ask("STAT:OPER:COND?;:STAT:QUES:COND?"), QByteArray("3072;1"));
        QCOMPARE(client.ask("MEAS:CURR?"), QByteArray("0.200"));
        owner.supply.driveLoad(5.0, 1.0);
        QCOMPARE(client.ask("STAT:QUES:COND?"), QByteArray("0"));
        // Gone again, still latched.
        QCOMPARE(client.ask("*STB?"), QByteArray("200"));
        // CV and the output rose at the first question, CC and CV again since.
        QCOMPARE(client.ask("STAT:OPER?"), QByteArray("3328"));
        QCOMPARE(client.ask("*STB?"), QByteArray("72"));
        QCOMPARE(client.ask("*CLS;*STB?"), QByteArray("0"));

        EmulatorOptions options = owner.supply.emulator.options();
        options.silent = true;
        owner.supply.emulator.setOptions(options);
        QCOMPARE(client.ask("STAT:QUES:COND?;:STAT:OPER:COND?"), QByteArray("512;0"));
        QCOMPARE(client.ask("*STB?"), QByteArray("72"));
        // A register that reports silence is no failed query.
        QCOMPARE(nextError(client), 0);
        options.silent = false;
        owner.supply.emulator.setOptions(options);
        QCOMPARE(client.ask("STAT:QUES:COND?;:STAT:OPER:COND?"), QByteArray("0;2304"));
        QCOMPARE(client.ask("STAT:QUES?;*CLS;*STB?"), QByteArray("512;0"));

        // A second client's own question finds a rise that the first then
        // reads as its event.
        Client other(owner.server.localPath());
        owner.supply.driveLoad(5.0, 0.2);
        QCOMPARE(other.ask("STAT:QUES:COND?"), QByteArray("1"));
        owner.supply.driveLoad(5.0, 1.0);
        QCOMPARE(other.ask("STAT:QUES:COND?"), QByteArray("0"));
        QCOMPARE(client.ask("STAT:QUES:EVEN?"), QByteArray("1"));
    }

    // Eight of each kind: programs on TCP never take the places of the
    // user's own on the local socket, nor these theirs; a 9th of a kind is
    // told why in one line, then closed.
    void ninthClientRefused_data()
    {
        QTest::addColumn<bool>("tcpFirst");
        QTest::newRow("local socket full") << false;
        QTest::newRow("TCP full") << true;
    }

    void ninthClientRefused()
    {
        QFETCH(bool, tcpFirst);
        Owner owner;
        QVERIFY(owner.start());
        QVERIFY(owner.server.listenTcp(QHostAddress::LocalHost, 0));
        QSignalSpy refused(&owner.server, &RemoteServer::clientRefused);
        std::vector<std::unique_ptr<QIODevice>> full;
        const auto connectOne = [&](bool tcp) -> std::unique_ptr<QIODevice> {
            if (tcp) {
                auto socket = std::make_unique<QTcpSocket>();
                socket->connectToHost(QHostAddress::LocalHost, owner.server.tcpPort());
                return socket;
            }
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(owner.server.localPath());
            return socket;
        };
        for (int i = 0; i < RemoteServer::MaxClients; ++i)
            full.push_back(connectOne(tcpFirst));
        QTRY_COMPARE(owner.server.clientCount(), RemoteServer::MaxClients);
        std::unique_ptr<QIODevice> ninth = connectOne(tcpFirst);
        QTRY_COMPARE(refused.count(), 1);
        QTRY_VERIFY(ninth->canReadLine());
        QCOMPARE(ninth->readLine(), busyClosingLine(RemoteServer::MaxClients) + '\n');
        if (auto *tcp = qobject_cast<QTcpSocket *>(ninth.get()))
            QTRY_COMPARE(tcp->state(), QAbstractSocket::UnconnectedState);
        else
            QTRY_COMPARE(qobject_cast<QLocalSocket *>(ninth.get())->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(owner.server.clientCount(), RemoteServer::MaxClients);

        // The other kind has all its places.
        std::vector<std::unique_ptr<QIODevice>> others;
        for (int i = 0; i < RemoteServer::MaxClients; ++i)
            others.push_back(connectOne(!tcpFirst));
        QTRY_COMPARE(owner.server.clientCount(), 2 * RemoteServer::MaxClients);
        QCOMPARE(refused.count(), 1);
        for (auto *group : {&full, &others}) {
            for (const auto &socket : *group) {
                socket->write("*OPC?\n");
                QTRY_VERIFY(socket->canReadLine());
                QCOMPARE(socket->readLine(), QByteArray("1\n"));
            }
        }
        full.pop_back();
        QTRY_COMPARE(owner.server.clientCount(), 2 * RemoteServer::MaxClients - 1);
        std::unique_ptr<QIODevice> another = connectOne(tcpFirst);
        another->write("*OPC?\n");
        QTRY_VERIFY(another->canReadLine());
        QCOMPARE(another->readLine(), QByteArray("1\n"));
    }

    // Refused clients that keep their side open are held a bounded time,
    // and so many at most, for their close: past MaxClosing a client is
    // closed without a word, until ClosingLingerMs have freed their places.
    void closingClientsBounded()
    {
        std::vector<std::unique_ptr<RawClient>> held;
        Owner owner;
        QVERIFY(owner.start());
        std::vector<std::unique_ptr<RawClient>> served;
        for (int i = 0; i < RemoteServer::MaxClients; ++i)
            served.push_back(std::make_unique<RawClient>(owner.server.localPath()));
        QTRY_COMPARE(owner.server.clientCount(), RemoteServer::MaxClients);
        // What each refused one reads until the server ends its side.
        const auto refuse = [&](int count) {
            std::vector<std::unique_ptr<RawClient>> refused;
            for (int i = 0; i < count; ++i)
                refused.push_back(std::make_unique<RawClient>(owner.server.localPath()));
            std::vector<QByteArray> read(refused.size());
            std::vector<bool> ended(refused.size(), false);
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 3000 && std::count(ended.begin(), ended.end(), false) > 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                for (size_t i = 0; i < refused.size(); ++i) {
                    char buffer[256];
                    const ssize_t got = ::recv(refused[i]->fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (got > 0)
                        read[i].append(buffer, int(got));
                    else if (got == 0 || (got < 0 && errno != EAGAIN))
                        ended[i] = true;
                }
            }
            // Held open, as a client that never closes its side would.
            held.insert(held.end(), std::make_move_iterator(refused.begin()), std::make_move_iterator(refused.end()));
            return read;
        };
        const QByteArray told = busyClosingLine(RemoteServer::MaxClients) + '\n';
        const std::vector<QByteArray> first = refuse(RemoteServer::MaxClosing + 1);
        QCOMPARE(int(std::count(first.begin(), first.end(), told)), RemoteServer::MaxClosing);
        QCOMPARE(int(std::count(first.begin(), first.end(), QByteArray())), 1);
        QCOMPARE(refuse(1), std::vector<QByteArray>{QByteArray()});
        QTest::qWait(RemoteServer::ClosingLingerMs + 200);
        QCOMPARE(refuse(1), std::vector<QByteArray>{told});
        QCOMPARE(owner.server.clientCount(), RemoteServer::MaxClients);
    }

    // What a program reads when the owner closes it: the why, never taken
    // for an answer.
    void closingLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("most");
        QTest::newRow("busy") << busyClosingLine(8) << true << true << 8;
        QTest::newRow("busy with CR") << busyClosingLine(8) + '\r' << true << true << 8;
        QTest::newRow("another port") << otherDeviceClosingLine(QStringLiteral("/dev/ttyUSB1")) << true << false << 0;
        QTest::newRow("identity") << QByteArray("Voltiqon,KA3005P,0,1.0") << false << false << 0;
        QTest::newRow("error entry") << QByteArray("-223,\"Too much data\"") << false << false << 0;
        QTest::newRow("quoted identity") << QByteArray("\"Voltiqon serves 8 programs already; closing this\"") << false
                                         << false << 0;
    }

    void closingLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, closing);
        QFETCH(bool, busy);
        QFETCH(int, most);
        const std::optional<OwnerClosing> said = ownerClosingOf(line);
        QCOMPARE(said.has_value(), closing);
        if (!said)
            return;
        QCOMPARE(said->busy, busy);
        QCOMPARE(said->most, most);
        QVERIFY(!said->why.contains(QStringLiteral("closing")));
    }

    // A browser's request line or header line, never a command's.
    void browserLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("http");
        QTest::newRow("POST") << QByteArray("POST / HTTP/1.1\r") << true;
        QTest::newRow("GET, no CR") << QByteArray("GET /index.html?a=1 HTTP/1.0") << true;
        QTest::newRow("HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r") << true;
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS * HTTP/1.1") << true;
        QTest::newRow("Host") << QByteArray("Host: 127.0.0.1:5025\r") << true;
        QTest::newRow("Origin") << QByteArray("Origin: http://localhost:8000") << true;
        QTest::newRow("Content-Type") << QByteArray("Content-Type: text/plain;charset=UTF-8\r") << true;
        QTest::newRow("tab after the colon") << QByteArray("Content-Length:\t16") << true;
        QTest::newRow("set") << QByteArray("VOLT 12") << false;
        QTest::newRow("output") << QByteArray("OUTP ON") << false;
        QTest::newRow("tree with a switch") << QByteArray("VOLT:PROT:STAT ON") << false;
        QTest::newRow("joined queries") << QByteArray(":MEAS:VOLT?;:MEAS:CURR?") << false;
        QTest::newRow("common") << QByteArray("*IDN?") << false;
        QTest::newRow("supply's own") << QByteArray("VSET1:12.00") << false;
        QTest::newRow("status line is no request") << QByteArray("HTTP/1.1 200 OK") << false;
        QTest::newRow("two words") << QByteArray("POST HTTP/1.1") << false;
    }

    void browserLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, http);
        QCOMPARE(looksLikeHttp(line), http);
    }

    // What a web page makes the browser send, as curl sends it: the real
    // serve closes the connection at once, and no line of it reaches the
    // supply, however the request's bytes come.
    void browserRequestNotRun_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("inPieces");
        const QByteArray body = "VOLT 12\nOUTP ON\n";
        const QByteArray headers = "Host: 127.0.0.1:5025\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"
                                   "Content-Length: 16\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n";
        QTest::newRow("curl's POST at once") << "POST / HTTP/1.1\r\n" + headers + body << false;
        QTest::newRow("curl's POST in pieces") << "POST / HTTP/1.1\r\n" + headers + body << true;
        QTest::newRow("a header line first") << "Origin: http://localhost:8000\r\n" + body << false;
        QTest::newRow("a command before it") << "*CLS\nPOST / HTTP/1.1\r\n" + headers + body << false;
        QTest::newRow("an over-long target")
            << "POST /" + QByteArray(2 * ScpiParser::MaxLineLength, 'a') + " HTTP/1.1\r\n" + headers + body << false;
        QTest::newRow("an over-long header")
            << "Cookie: " + QByteArray(2 * ScpiParser::MaxLineLength, 'a') + "\r\n" + body << false;
    }

    void browserRequestNotRun()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, inPieces);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        QCOMPARE(serving.ask("OUTP?"), QByteArray("0"));
        supply.emulator.clearTranscript();
        PlainClient browser = PlainClient::tcp(serving.port);
        QVERIFY(browser.connected);
        if (inPieces) {
            for (const QByteArray &line : request.split('\n')) {
                if (!browser.sendAll(line + '\n'))
                    break;
                QTest::qWait(20);
            }
        } else {
            QVERIFY(browser.sendAll(request));
        }
        bool closed = false;
        const QByteArray answered = browser.readToEnd(3000, &closed);
        QVERIFY(closed);
        QVERIFY2(!answered.contains("9.91E37"), answered.constData());
        QVERIFY2(supply.commands().isEmpty(), qPrintable(supply.commands().join(' ')));
        QCOMPARE(serving.ask("OUTP?"), QByteArray("0"));
        QCOMPARE(serving.ask("VOLT?"), QByteArray("0.00"));
        QCOMPARE(serving.tool.state(), QProcess::Running);
    }

    // A client that ends its sending side after its last line (nc -N,
    // printf into nc) has every line before it answered, then its end; a
    // part after the last LF is no line and does nothing.
    void halfClosedAnswered_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QStringList>("neverSent");
        for (const bool tcp : {true, false}) {
            const char *kind = tcp ? "TCP" : "local";
            QTest::addRow("%s: *IDN?", kind)
                << tcp << QByteArray("*IDN?\n") << QByteArray("Voltiqon,") << QStringList();
            QTest::addRow("%s: a set and its read-back", kind)
                << tcp << QByteArray("VOLT 3\nVOLT?\nMEAS:VOLT?\n") << QByteArray("3.00\n") << QStringList();
            QTest::addRow("%s: a part after the last LF", kind)
                << tcp << QByteArray("VOLT 4\nVOLT?\nVOLT 5") << QByteArray("4.00\n") << QStringList{"VSET1:05.00"};
        }
    }

    void halfClosedAnswered()
    {
        QFETCH(bool, tcp);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, neverSent);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        PlainClient client = tcp ? PlainClient::tcp(serving.port) : PlainClient::local(serving.path);
        QVERIFY(client.connected);
        QVERIFY(client.sendAll(sent));
        client.endSending();
        bool closed = false;
        const QByteArray got = client.readToEnd(5000, &closed);
        QVERIFY2(got.startsWith(answers), got.constData());
        QCOMPARE(got.count('\n'), sent.count('?'));
        QVERIFY(closed);
        for (const QString &command : neverSent)
            QVERIFY(!supply.commands().contains(command));
        QCOMPARE(serving.ask("*OPC?"), QByteArray("1"));
    }

    // One line of tens of MiB of queries: the real serve answers one
    // no-number and -223, and its peak memory grows by less than the MiB a
    // client may cost it.
    void hugeLineOfQueries_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("local") << false;
        QTest::newRow("TCP") << true;
    }

    void hugeLineOfQueries()
    {
        QFETCH(bool, tcp);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        QCOMPARE(serving.ask("*OPC?"), QByteArray("1"));
        const qint64 pid = serving.tool.processId();
        const qint64 idle = peakKiB(pid);
        QVERIFY(idle > 0);
        supply.emulator.clearTranscript();
        PlainClient client = tcp ? PlainClient::tcp(serving.port) : PlainClient::local(serving.path);
        QVERIFY(client.connected);
        const QByteArray piece = QByteArray("?;").repeated(512 * 1024);
        for (int i = 0; i < 32; ++i)
            QVERIFY(client.sendAll(piece));
        QVERIFY(client.sendAll("\nSYST:ERR?\n"));
        QCOMPARE(client.readLine(), QByteArray("9.91E37"));
        QVERIFY(client.readLine().startsWith("-223,"));
        // The address sanitizer keeps freed memory aside, so there serve
        // grows with every byte read, kept or not.
#ifndef __SANITIZE_ADDRESS__
        const qint64 grown = peakKiB(pid) - idle;
        QVERIFY2(grown < 1024, qPrintable(QStringLiteral("%1 KiB").arg(grown)));
#endif
        QCOMPARE(supply.commands(), QStringList());
    }

    // A line of 4096 bytes is handled, one byte more is refused whole; a CR
    // before the LF does not count.
    void lineLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<bool>("handled");
        QTest::newRow("4096") << ScpiParser::MaxLineLength << QByteArray("\n") << true;
        QTest::newRow("4096 and CR") << ScpiParser::MaxLineLength << QByteArray("\r\n") << true;
        QTest::newRow("4097") << ScpiParser::MaxLineLength + 1 << QByteArray("\n") << false;
        QTest::newRow("4097 and CR") << ScpiParser::MaxLineLength + 1 << QByteArray("\r\n") << false;
        QTest::newRow("100000") << 100000 << QByteArray("\n") << false;
    }

    void lineLength()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, end);
        QFETCH(bool, handled);
        Owner owner;
        QVERIFY(owner.start());
        owner.supply.driveLoad(7.0);
        Client client(owner.server.localPath());
        QByteArray line = "VOLT 3;MEAS:VOLT?";
        line += QByteArray(length - line.size(), ' ');
        client.socket.write(line + end);
        QCOMPARE(client.answer(), handled ? QByteArray("3.00") : QByteArray("9.91E37"));
        QCOMPARE(nextError(client), handled ? 0 : -223);
        QCOMPARE(transcriptHas(owner.supply, "VSET1:03.00"), handled);
        // The next line is whole again.
        QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
    }

    // An over-long line answers one no-number when its first 4096 bytes
    // held a "?", however many more it held; none when its only "?" came
    // later, as that part was never kept.
    void overLongLineAnswer_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("answered");
        QTest::newRow("first byte") << 0 << 2 * ScpiParser::MaxLineLength << true;
        QTest::newRow("last byte kept") << ScpiParser::MaxLineLength - 1 << 2 * ScpiParser::MaxLineLength << true;
        QTest::newRow("first byte not kept") << ScpiParser::MaxLineLength << 2 * ScpiParser::MaxLineLength << false;
        QTest::newRow("deep in 1 MiB") << 1024 * 1024 - 10 << 1024 * 1024 << false;
        QTest::newRow("none") << -1 << 1024 * 1024 << false;
    }

    void overLongLineAnswer()
    {
        QFETCH(int, at);
        QFETCH(int, length);
        QFETCH(bool, answered);
        Owner owner;
        QVERIFY(owner.start());
        Client client(owner.server.localPath());
        QByteArray line(length, 'x');
        if (at >= 0) {
            // Every byte from there a query, so that the part kept and the
            // part skipped differ only where they split.
            for (int i = at; i < length; i += 2)
                line[i] = '?';
            for (int i = at + 1; i < length; i += 2)
                line[i] = ';';
        }
        client.socket.write(line + '\n');
        if (answered)
            QCOMPARE(client.answer(), QByteArray("9.91E37"));
        QVERIFY(client.ask("SYST:ERR?").startsWith("-223,"));
        QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
    }

    // The owner's own work waits for at most one client command, whether a
    // client sends many lines or joins many commands in one, and the clients
    // take turns: one that sent many does not hold back one that sent one.
    void oneCommandATurn_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::newRow("a line each") << false;
        QTest::newRow("joined with ;") << true;
    }

    void oneCommandATurn()
    {
        QFETCH(bool, joined);
        Owner owner;
        QVERIFY(owner.start());
        owner.supply.driveLoad(4.0);
        Client many(owner.server.localPath());
        Client one(owner.server.localPath());
        QTRY_COMPARE(owner.server.clientCount(), 2);
        int mostBetweenTicks = 0;
        size_t seen = 0;
        QTimer ownerTick;
        ownerTick.setInterval(0);
        connect(&ownerTick, &QTimer::timeout, [&] {
            const size_t now = owner.supply.emulator.transcript().size();
            mostBetweenTicks = qMax(mostBetweenTicks, int(now - seen));
            seen = now;
        });
        ownerTick.start();
        const int commands = 3 * RemoteClient::MaxQueuedLines;
        // From the root, so that each joined query stands on its own.
        const QByteArray query = ":MEAS:VOLT?";
        many.socket.write(joined ? (query + ';').repeated(commands).chopped(1) + '\n'
                                 : (query + '\n').repeated(commands));
        one.socket.write("MEAS:CURR?\n");
        QCOMPARE(one.answer(), QByteArray("0.400"));
        QVERIFY2(many.socket.bytesAvailable() <= 2 * qint64(sizeof "4.00"),
                 qPrintable(QString::number(many.socket.bytesAvailable())));
        QList<QByteArray> answers;
        while (answers.size() < commands) {
            const QByteArray answer = many.answer();
            QVERIFY2(answer != "(no answer)", qPrintable(QString::number(answers.size())));
            answers += answer.split(';');
        }
        QCOMPARE(answers, QByteArray("4.00;").repeated(commands).chopped(1).split(';'));
        QCOMPARE(mostBetweenTicks, 1);
    }

    // An answer leaves as soon as it is made, not once the next command is
    // done: beside a client whose line joins many readings, a client that
    // asks again at once waits for the command under way, then has its own,
    // on a line paced as the real one, where each command takes its time.
    void anAnswerLeavesAtOnce()
    {
        EmulatorOptions paced;
        paced.pacing = true;
        EmulatedSupply supply(paced);
        QVERIFY(supply.plugInAs());
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        QVERIFY(!serving.ask("MEAS:CURR?").startsWith('('));
        QTcpSocket joining;
        joining.connectToHost(QHostAddress::LocalHost, serving.port);
        QVERIFY(joining.waitForConnected(3000));
        joining.write(QByteArray(":MEAS:VOLT?;").repeated(200).chopped(1) + '\n');
        QVERIFY(joining.waitForBytesWritten(3000));
        QTest::qWait(100);
        supply.emulator.clearTranscript();
        for (int i = 0; i < 20; ++i)
            QVERIFY(!serving.ask("MEAS:CURR?").startsWith('('));

        // The other client's readings between two of this one's, each time.
        QList<int> between;
        int readings = -1;
        for (const TranscriptEntry &entry : supply.emulator.transcript()) {
            if (entry.command == "IOUT1?") {
                if (readings >= 0)
                    between.append(readings);
                readings = 0;
            } else if (entry.command == "VOUT1?" && readings >= 0) {
                ++readings;
            }
        }
        QCOMPARE(between.size(), 19);
        std::sort(between.begin(), between.end());
        QVERIFY2(between.at(between.size() / 2) <= 1, qPrintable(QStringLiteral("median %1").arg(between.at(9))));
    }

    // A 10 MB line is skipped without being kept.
    void tenMegabyteLine()
    {
        Owner owner;
        QVERIFY(owner.start());
        RawClient flood(owner.server.localPath());
        QVERIFY(flood.connected);
        Client client(owner.server.localPath());
        QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
        // The most the process held while the line came, against before.
        const qint64 before = residentKiB();
        qint64 most = before;
        const QByteArray piece = "MEAS:VOLT?" + QByteArray(65536 - 10, 'x');
        for (int sent = 0; sent < 160; ++sent) {
            qint64 at = 0;
            while (at < piece.size()) {
                QVERIFY(flood.writeSome(piece, &at));
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                most = qMax(most, residentKiB());
            }
        }
        qint64 at = 0;
        QVERIFY(flood.writeSome("\n", &at));
        QCOMPARE(flood.answer(), QByteArray("9.91E37"));
        at = 0;
        QVERIFY(flood.writeSome("SYST:ERR?\n", &at));
        QVERIFY(flood.answer().startsWith("-223,"));
        QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
        QCOMPARE(owner.server.clientCount(), 2);
        // The address sanitizer keeps freed memory aside, so there the
        // process grows with every byte read, kept or not.
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(most - before < 4096, qPrintable(QString::number(most - before)));
#endif
        QCOMPARE(owner.supply.received(), QByteArray());
    }

    // A client that asks and never reads is dropped once 64 KiB of answers
    // wait; the others go on.
    void neverReadsDropped()
    {
        Owner owner;
        QVERIFY(owner.start());
        Client other(owner.server.localPath());
        RawClient idle(owner.server.localPath());
        QVERIFY(idle.connected);
        QTRY_COMPARE(owner.server.clientCount(), 2);
        QByteArray line;
        while (line.size() + 6 < ScpiParser::MaxLineLength)
            line += "*IDN?;";
        line += "\n";
        const QByteArray lines = line.repeated(200);
        qint64 at = 0;
        QElapsedTimer clock;
        clock.start();
        while (owner.server.clientCount() == 2 && clock.elapsed() < 30000) {
            if (!idle.writeSome(lines, &at))
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QTRY_COMPARE(owner.server.clientCount(), 1);
        QVERIFY(at < lines.size());
        QCOMPARE(other.ask("*OPC?"), QByteArray("1"));
    }

    // 10 MB of random bytes on one socket: nothing reaches the supply, and
    // another client's questions are answered within a second all along.
    void randomFlood()
    {
        Owner owner;
        QVERIFY(owner.start());
        owner.supply.driveLoad(9.0);
        RawClient flood(owner.server.localPath());
        QVERIFY(flood.connected);
        Client client(owner.server.localPath());
        QTRY_COMPARE(owner.server.clientCount(), 2);
        QRandomGenerator random(20261215);
        QByteArray bytes(10 * 1024 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        qint64 at = 0;
        QElapsedTimer clock;
        clock.start();
        int asked = 0;
        while (at < bytes.size() && clock.elapsed() < 120000) {
            QVERIFY(flood.writeSome(bytes, &at));
            flood.drain();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (asked < 20) {
                QElapsedTimer answered;
                answered.start();
                client.socket.write("MEAS:VOLT?\n");
                while (!client.socket.canReadLine() && answered.elapsed() < 1000) {
                    QVERIFY(flood.writeSome(bytes, &at));
                    flood.drain();
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                }
                QCOMPARE(client.answer(0), QByteArray("9.00"));
                ++asked;
            }
        }
        QCOMPARE(at, qint64(bytes.size()));
        QCOMPARE(owner.server.clientCount(), 2);
        QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
        QCOMPARE(owner.supply.received(), QByteArray("VOUT1?").repeated(asked));
    }

    // A client that goes while its lines wait: they go with it.
    void goneWhileQueued()
    {
        Owner owner;
        QVERIFY(owner.start());
        {
            RawClient gone(owner.server.localPath());
            QByteArray lines = QByteArray("MEAS:VOLT?\n").repeated(RemoteClient::MaxQueuedLines * 4);
            qint64 at = 0;
            QVERIFY(gone.writeSome(lines, &at));
            QTRY_VERIFY(owner.server.clientCount() == 1);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(owner.server.clientCount(), 0);
        QVERIFY(owner.supply.commands().size() < RemoteClient::MaxQueuedLines * 4);
        Client next(owner.server.localPath());
        QCOMPARE(next.ask("*OPC?"), QByteArray("1"));
    }

    void localSocketFile()
    {
        Owner owner;
        QVERIFY(owner.start());
        const QString path = owner.server.localPath();
        QCOMPARE(path, ownerSocketPath(QStringLiteral("korad")));
        QCOMPARE(QFileInfo(path).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // A live owner's socket is never taken.
        RemoteServer second(owner.instrument, QStringLiteral("1.0"));
        QVERIFY(!second.listenLocal(QStringLiteral("korad")));
        QVERIFY(second.errorString().contains(path));
        Client client(path);
        QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
        owner.server.closeLocal();
        QVERIFY(!QFileInfo::exists(path));
    }

    // A deep runtime folder would make the socket's path longer than a
    // socket takes: it is named by a digest of the device instead, and
    // owner and client still meet there.
    void socketPathFitsASocket()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir base(QDir::tempPath() + QStringLiteral("/voltiqon-XXXXXX"));
        QVERIFY(base.isValid());
        // Deep enough that the device's name no longer fits, not so deep that
        // the digest's does not.
        const QString folder = QStringLiteral("/voltiqon/scpi-0123456789abcdef");
        const QString deep = base.path() + QLatin1Char('/')
            + QString(maxSocketPathBytes - folder.size() - base.path().size() - 1, QLatin1Char('d'));
        QVERIFY(QDir().mkpath(deep));
        qputenv("XDG_RUNTIME_DIR", deep.toLocal8Bit());
        QString path;
        {
            Owner owner;
            const bool started = owner.start();
            path = ownerSocketPath(QStringLiteral("korad"));
            const QString served = owner.server.localPath();
            Client client(path);
            const QByteArray answer = client.ask("*OPC?");
            qputenv("XDG_RUNTIME_DIR", runtime);
            QVERIFY(started);
            QCOMPARE(served, path);
            QCOMPARE(answer, QByteArray("1"));
        }
        QVERIFY(path.toLocal8Bit().size() <= maxSocketPathBytes);
        QVERIFY2(path.startsWith(deep + QStringLiteral("/voltiqon/scpi-")), qPrintable(path));
    }

    // A socket left by an owner that died is replaced.
    void staleSocketReplaced()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const QString path = ownerSocketPath(QStringLiteral("korad"));
        QVERIFY(makeRuntimeFolder());
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
            QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
            ::close(fd);
        }
        QVERIFY(QFileInfo::exists(path));
        SerialHandler link;
        LinkInstrument instrument(link);
        {
            RemoteServer server(instrument, QStringLiteral("1.0"));
            QVERIFY2(server.listenLocal(QStringLiteral("korad")), qPrintable(server.errorString()));
            Client client(path);
            QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // An owner that no longer answers in time has its socket replaced by a
    // newer owner's; when the old one ends at last, it leaves the newer
    // owner's socket where it is, and programs still reach the newer owner.
    void newerOwnersSocketKept()
    {
        Owner old;
        QVERIFY(old.start());
        const QString path = old.server.localPath();
        QVERIFY(QFile::remove(path));
        SerialHandler link;
        LinkInstrument instrument(link);
        RemoteServer newer(instrument, QStringLiteral("1.0"));
        QVERIFY2(newer.listenLocal(QStringLiteral("korad")), qPrintable(newer.errorString()));
        QCOMPARE(newer.localPath(), path);
        old.server.closeLocal();
        QVERIFY(QFileInfo::exists(path));
        Client client(path);
        QCOMPARE(client.ask("*OPC?"), QByteArray("1"));
        QCOMPARE(newer.clientCount(), 1);
        newer.closeLocal();
        QVERIFY(!QFileInfo::exists(path));
    }

    void tcpPortTaken()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        SerialHandler link;
        LinkInstrument instrument(link);
        RemoteServer server(instrument, QStringLiteral("1.0"));
        QVERIFY(!server.listenTcp(QHostAddress::LocalHost, holder.serverPort()));
        QVERIFY(!server.errorString().isEmpty());
        QVERIFY(server.listenTcp(QHostAddress::LocalHost, 0));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.tcpPort());
        QTRY_COMPARE(server.clientCount(), 1);
        server.closeTcp();
        QCOMPARE(server.clientCount(), 0);
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    // serve prints where it listens, answers there, and on SIGTERM removes
    // its socket and ends with 0.
    void serveEndsOnSigterm()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        QCOMPARE(serving.path, ownerSocketPath(QStringLiteral("korad")));
        QVERIFY(serving.ask("*IDN?").startsWith("Voltiqon,"));
        QVERIFY(askOwner(serving.path, {"*OPC?"}).has_value());
        ::kill(static_cast<pid_t>(serving.tool.processId()), SIGTERM);
        QVERIFY(serving.tool.waitForFinished(5000));
        QCOMPARE(serving.tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(serving.tool.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(serving.path));
    }

    void servePortTaken()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        ToolProcess tool;
        tool.start(QStringLiteral(VOLTIQON_CLI),
                   {QStringLiteral("serve"), QStringLiteral("--listen"), QString::number(holder.serverPort())});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 3);
        QVERIFY(tool.readAllStandardError().startsWith("voltiqon-cli: cannot listen on 127.0.0.1:"));
        QVERIFY(!QFileInfo::exists(ownerSocketPath(QStringLiteral("korad"))));
    }

    // The web page's port taken, or its options given wrong: serve ends at
    // once, holding no socket, before it says it serves.
    void serveWebRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("port taken") << QStringList{"--http", "@TAKEN@"} << 3
                                    << QStringLiteral("voltiqon-cli: cannot serve the web page on 127.0.0.1:");
        QTest::newRow("not a port") << QStringList{"--http", "80x"} << 2
                                    << QStringLiteral("voltiqon-cli: not [ADDR:]PORT");
        QTest::newRow("watch only without a page") << QStringList{"--http-watch-only"} << 2
                                                   << QStringLiteral("voltiqon-cli: --http-watch-only without --http");
    }

    void serveWebRefused()
    {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, said);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        options.replaceInStrings(QStringLiteral("@TAKEN@"), QString::number(holder.serverPort()));
        ToolProcess tool;
        tool.start(QStringLiteral(VOLTIQON_CLI),
                   QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}
                       + options);
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), status);
        const QByteArray err = tool.readAllStandardError();
        QVERIFY2(err.startsWith(said.toUtf8()), err.constData());
        QVERIFY(tool.readAllStandardOutput().isEmpty());
        QVERIFY(!QFileInfo::exists(ownerSocketPath(QStringLiteral("korad"))));
    }

    // Unplugged, serve goes on answering that it has no reading; plugged in
    // again, it opens the port, asks the unit for its identity and reads.
    // A unit still starting up, or switched off, when serve starts: serve
    // serves no readings while it does not answer, and names the unit once
    // it tells its identity.
    void serveWaitsForTheUnit()
    {
        EmulatorOptions silent = EmulatedSupply::fastOptions();
        silent.silent = true;
        EmulatedSupply supply(silent);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(6.0);
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        QVERIFY(serving.ask("*IDN?").startsWith("Voltiqon,Unknown,0,"));
        QCOMPARE(serving.ask("MEAS:VOLT?"), QByteArray("9.91E37"));
        QVERIFY(serving.ask("SYST:ERR?").startsWith("-240,"));
        supply.emulator.setOptions(EmulatedSupply::fastOptions());
        QTRY_VERIFY_WITH_TIMEOUT(!serving.ask("*IDN?").startsWith("Voltiqon,Unknown,"), 15000);
        QCOMPARE(serving.ask("MEAS:VOLT?"), QByteArray("6.00"));
        QCOMPARE(serving.tool.state(), QProcess::Running);
    }

    // The port's name comes to lead to another device (a link moved to
    // another adapter): serve tells each client so and closes it, and
    // serves the new device on its own socket.
    void serveToAnotherDevice()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        EmulatedSupply other;
        QVERIFY(other.plugInAs(QStringLiteral("COM5")));
        other.driveLoad(7.0);
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        QLocalSocket local;
        local.connectToServer(serving.path);
        QVERIFY(local.waitForConnected(3000));
        QTcpSocket tcp;
        tcp.connectToHost(QHostAddress::LocalHost, serving.port);
        QVERIFY(tcp.waitForConnected(3000));
        const std::vector<QIODevice *> clients = {&local, &tcp};
        for (QIODevice *client : clients) {
            client->write("*OPC?\n");
            while (!client->canReadLine())
                QVERIFY(client->waitForReadyRead(3000));
            QCOMPARE(client->readLine(), QByteArray("1\n"));
        }

        supply.emulator.hangUp();
        QVERIFY(other.emulator.linkAs("/dev/korad"));
        const QString device = QFileInfo(QStringLiteral("/dev/korad")).canonicalFilePath();
        for (QIODevice *client : clients) {
            QElapsedTimer clock;
            clock.start();
            while (!client->canReadLine() && clock.elapsed() < 10000)
                client->waitForReadyRead(100);
            QCOMPARE(client->readLine(), otherDeviceClosingLine(device) + '\n');
        }
        QTRY_COMPARE(local.state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(tcp.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(serving.ask("MEAS:VOLT?"), QByteArray("7.00"));
        const std::optional<QList<QByteArray>> owner
            = askOwner(ownerSocketPath(QStringLiteral("korad")), {"MEAS:VOLT?"});
        QVERIFY(owner.has_value());
        QCOMPARE(owner->value(0), QByteArray("7.00"));
    }

    // A unit the family table does not know (a 30 V, 3 A unit answering
    // KORADKA3003PV2.0) is held to 30 V, 3 A by serve: CURR MAX sends 3 A at
    // most, anything above is -222 with nothing sent, and no memory is
    // recalled. The rating its user stated, in the settings or by --rating,
    // holds instead, and the limits say so.
    void unlistedUnitThroughServe_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("mostAmps");
        QTest::addColumn<QByteArray>("recallError");
        QTest::newRow("held") << QStringList() << QByteArray() << QByteArray("3.000") << QByteArray("-222");
        QTest::newRow("stated in the settings")
            << QStringList() << QByteArray("[Einstellungen]\nUnitRating_KORADKA3003PV2.0=30,4\n") << QByteArray("4.000")
            << QByteArray("0");
        QTest::newRow("stated by --rating")
            << QStringList{"--rating", "30,4"} << QByteArray() << QByteArray("4.000") << QByteArray("0");
    }

    void unlistedUnitThroughServe()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, mostAmps);
        QFETCH(QByteArray, recallError);
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/TamrelsDaten");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/Korad.conf"));
        file.remove();
        if (!settings.isEmpty()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
            file.close();
        }
        EmulatorOptions unit = EmulatedSupply::fastOptions();
        unit.identity = "KORADKA3003PV2.0";
        unit.ratedAmps = 5.0; // what its user knows of it
        EmulatedSupply supply(unit);
        QVERIFY(supply.plugInAs());
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(options), qPrintable(serving.line + serving.tool.readAllStandardError()));
        file.remove();
        QCOMPARE(serving.ask("VOLT? MAX"), QByteArray("30.00"));
        QCOMPARE(serving.ask("CURR? MAX"), mostAmps);
        supply.emulator.clearTranscript();
        QCOMPARE(serving.ask("CURR MAX\nSYST:ERR?").left(1), QByteArray("0"));
        QCOMPARE(serving.ask("CURR?"), mostAmps);
        QVERIFY(!supply.commands().contains(currentSetCommand(5.0)));
        serving.ask("*CLS;*OPC?");
        const QByteArray above = serving.ask("CURR " + QByteArray::number(mostAmps.toDouble() + 0.001) + "\nSYST:ERR?");
        QVERIFY2(above.startsWith("-222,"), above.constData());
        QVERIFY(serving.ask("*RCL 1\nSYST:ERR?").startsWith(recallError));
        QVERIFY(serving.ask("RCL2\nSYST:ERR?").startsWith(recallError));
        for (const QString &command : supply.commands()) {
            if (command.startsWith(QLatin1String("ISET1:")))
                QVERIFY2(command.mid(6).toDouble() <= mostAmps.toDouble(), qPrintable(command));
        }
        QCOMPARE(supply.commands().contains(QStringLiteral("RCL1")), recallError == "0");

        // The tool through serve: serve's word holds, and the tool's own
        // --rating is not applied.
        QProcess tool;
        tool.start(QStringLiteral(VOLTIQON_CLI), {"set-current", QString::fromLatin1(mostAmps)});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        supply.emulator.clearTranscript();
        tool.start(QStringLiteral(VOLTIQON_CLI), {"--rating", "30,5", "set-current", "4.5"});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 2);
        QVERIFY(tool.readAllStandardError().contains("--rating not applied"));
        QVERIFY(!supply.commands().contains(QStringLiteral("ISET1:4.500")));
    }

    // A 60 V, 5 A unit power-cycled behind the open port into a 30 V, 3 A
    // one: while it is silent it is no longer the 60 V unit, and once it
    // answers it is the new one. VOLT 45 and CURR 4.5 never reach it, and
    // *IDN? never names the old model after the silence.
    void powerCycleThroughServe()
    {
        EmulatorOptions unit = family::optionsFor(QStringLiteral("KD6005P"));
        unit.powerCycleAfterCommands = 2; // the identity and one reading
        unit.powerCycleSilentMs = 2500;
        unit.powerCycleInto = "72-2535";
        EmulatedSupply supply(unit);
        QVERIFY(supply.plugInAs());
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY2(serving.start(), qPrintable(serving.line + serving.tool.readAllStandardError()));
        QVERIFY(serving.ask("*IDN?").startsWith("Voltiqon,KD6005P,"));
        QVERIFY(serving.ask("MEAS:VOLT?") != "9.91E37");
        // A second and more of requests without an answer.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1300) {
            QCOMPARE(serving.ask("MEAS:VOLT?"), QByteArray("9.91E37"));
            QTest::qWait(100);
        }
        QVERIFY(!serving.ask("*IDN?").contains("KD6005P"));
        serving.ask("*CLS;*OPC?");
        const QByteArray volts = serving.ask("VOLT 45\nSYST:ERR?");
        QVERIFY2(volts.startsWith("-222,"), volts.constData());
        QVERIFY(serving.ask("CURR 4.5\nSYST:ERR?").startsWith("-222,"));
        QVERIFY(serving.ask("RCL1\nSYST:ERR?").startsWith("-222,"));
        QTRY_VERIFY_WITH_TIMEOUT(serving.ask("*IDN?").startsWith("Voltiqon,72-2535,"), 6000);
        serving.ask("*CLS;*OPC?");
        QVERIFY(serving.ask("VOLT 45\nSYST:ERR?").startsWith("-222,"));
        QVERIFY(serving.ask("CURR 4.5\nSYST:ERR?").startsWith("-222,"));
        QCOMPARE(serving.ask("VOLT 12\nSYST:ERR?").left(1), QByteArray("0"));
        for (const TranscriptEntry &entry : supply.emulator.transcript())
            QVERIFY2(entry.command != "VSET1:45.00" && entry.command != "ISET1:4.500", entry.command.c_str());
    }

    void serveAcrossUnplug()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(6.0);
        ServeProcess serving(QStringLiteral(VOLTIQON_CLI));
        QVERIFY(serving.start());
        QCOMPARE(serving.ask("MEAS:VOLT?"), QByteArray("6.00"));
        supply.emulator.hangUp();
        QCOMPARE(serving.ask("MEAS:VOLT?"), QByteArray("9.91E37"));
        QVERIFY(serving.ask("SYST:ERR?").startsWith("-240,"));
        supply.emulator.clearTranscript();
        QVERIFY(supply.emulator.plugIn());
        supply.driveLoad(6.0);
        QTRY_VERIFY_WITH_TIMEOUT(serving.ask("MEAS:VOLT?") == "6.00", 15000);
        QVERIFY(transcriptHas(supply, "*IDN?"));
        QCOMPARE(serving.tool.state(), QProcess::Running);
        QVERIFY(askOwner(ownerSocketPath(QStringLiteral("korad")), {"*OPC?"}).has_value());
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(RemoteTest)
#include "tst_remote.moc"
