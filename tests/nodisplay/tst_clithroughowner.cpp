// voltiqon-cli on a port that one of ours holds (voltiqon-cli serve on the
// emulator): each command goes through the owner's socket, or over TCP with
// --remote, and prints and exits as it does on the port itself.

#include "core/link/serialhandler.h"
#include "core/process/runtimefolder.h"
#include "core/remote/closingline.h"
#include "core/remote/ownersocket.h"
#include "support/emulatedsupply.h"
#include "support/serveprocess.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace {

struct Outcome
{
    int status;
    QString out;
    QString err;
};

Outcome runTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(VOLTIQON_CLI), arguments);
    tool.closeWriteChannel();
    tool.waitForFinished(20000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

class CliThroughOwnerTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void sameAsOnThePort_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("identify") << QStringList{"identify"} << 0;
        QTest::newRow("status") << QStringList{"status"} << 0;
        QTest::newRow("read") << QStringList{"read"} << 0;
        QTest::newRow("set-voltage") << QStringList{"set-voltage", "12"} << 0;
        QTest::newRow("set-current") << QStringList{"set-current", "0.5"} << 0;
        QTest::newRow("output off") << QStringList{"output", "off"} << 0;
        QTest::newRow("output on") << QStringList{"output", "on"} << 0;
        QTest::newRow("beep off") << QStringList{"beep", "off"} << 0;
        QTest::newRow("save") << QStringList{"save", "2"} << 0;
        QTest::newRow("recall") << QStringList{"recall", "2"} << 0;
        QTest::newRow("play") << QStringList{"play", "sequence.csv", "--step", "0"} << 0;
        // Above the unit's rating: refused before anything is sent.
        QTest::newRow("above the rating") << QStringList{"set-voltage", "31"} << 2;
        QTest::newRow("current above the rating") << QStringList{"set-current", "5.5"} << 2;
    }

    // The same output, the same message and the same status on the port
    // and through its owner.
    void sameAsOnThePort()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFile sequence(QStringLiteral("sequence.csv"));
        QVERIFY(sequence.open(QIODevice::WriteOnly));
        sequence.write("Zeile,Spannung/V\n1,5\n2,6\n");
        sequence.close();
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        const Outcome direct = runTool(arguments);
        QCOMPARE(direct.status, status);

        ServeProcess owner(QStringLiteral(VOLTIQON_CLI));
        QVERIFY(owner.start());
        for (const bool overTcp : {false, true}) {
            supply.driveLoad(5.0, 1.0);
            supply.emulator.clearTranscript();
            const Outcome through = runTool(overTcp ? QStringList{"--remote", owner.tcp()} + arguments : arguments);
            QCOMPARE(through.status, direct.status);
            QCOMPARE(through.out, direct.out);
            QCOMPARE(through.err, direct.err);
            // A value refused before it was sent: the supply got only the
            // status request that tells the owner it answers for the identity.
            if (status == 2)
                QCOMPARE(supply.commands(), QStringList{QStringLiteral("STATUS?")});
        }
    }

    // The owner's supply went silent: no reading, exit 4 and the no-answer
    // text, as on the port.
    void ownersSupplySilent_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("identify") << QStringList{"identify"};
        QTest::newRow("read") << QStringList{"read"};
        QTest::newRow("status") << QStringList{"status"};
        QTest::newRow("set-voltage") << QStringList{"set-voltage", "5"};
        QTest::newRow("output") << QStringList{"output", "on"};
    }

    void ownersSupplySilent()
    {
        QFETCH(QStringList, arguments);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        ServeProcess owner(QStringLiteral(VOLTIQON_CLI));
        QVERIFY(owner.start());
        EmulatorOptions silent = EmulatedSupply::fastOptions();
        silent.silent = true;
        supply.emulator.setOptions(silent);
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, 4);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: the supply did not answer\n"));
    }

    // Eight idle programs on TCP leave the user's own tool its places on
    // the local socket; eight on a kind of socket leave a 9th on it with the
    // owner's word that it serves 8 already: status 3, the port is busy,
    // never 4 as if the supply did not answer.
    void placesOfEachKind_data()
    {
        QTest::addColumn<bool>("idleOverTcp");
        QTest::addColumn<bool>("toolOverTcp");
        QTest::addColumn<int>("status");
        QTest::newRow("8 on TCP, the tool on the local socket") << true << false << 0;
        QTest::newRow("8 on the local socket, the tool over TCP") << false << true << 0;
        QTest::newRow("8 on the local socket, the tool there too") << false << false << 3;
        QTest::newRow("8 on TCP, the tool over TCP too") << true << true << 3;
    }

    void placesOfEachKind()
    {
        QFETCH(bool, idleOverTcp);
        QFETCH(bool, toolOverTcp);
        QFETCH(int, status);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        ServeProcess owner(QStringLiteral(VOLTIQON_CLI));
        QVERIFY(owner.start());
        std::vector<std::unique_ptr<QIODevice>> idle;
        for (int i = 0; i < 8; ++i) {
            if (idleOverTcp) {
                auto socket = std::make_unique<QTcpSocket>();
                socket->connectToHost(QHostAddress::LocalHost, owner.port);
                QVERIFY(socket->waitForConnected(3000));
                idle.push_back(std::move(socket));
            } else {
                auto socket = std::make_unique<QLocalSocket>();
                socket->connectToServer(owner.path);
                QVERIFY(socket->waitForConnected(3000));
                idle.push_back(std::move(socket));
            }
        }
        // Every one of them has its place before the tool comes.
        for (const auto &socket : idle) {
            socket->write("*OPC?\n");
            while (!socket->canReadLine())
                QVERIFY(socket->waitForReadyRead(3000));
            QCOMPARE(socket->readLine(), QByteArray("1\n"));
        }
        const QString where = toolOverTcp ? owner.tcp() : QStringLiteral("korad");
        const Outcome outcome = runTool(toolOverTcp ? QStringList{"--remote", owner.tcp(), "read"}
                                                    : QStringList{"--port", "korad", "read"});
        QCOMPARE(outcome.status, status);
        if (status == 0) {
            QCOMPARE(outcome.out, QStringLiteral("5.00 0.500\n"));
            return;
        }
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: Voltiqon on %1 serves 8 programs already\n").arg(where));
    }

    // A log through the owner: rows with the supply's values, ended by its
    // duration.
    void logThroughTheOwner()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        ServeProcess owner(QStringLiteral(VOLTIQON_CLI));
        QVERIFY(owner.start());
        const Outcome outcome = runTool({"log", "--period", "200", "--duration", "1"});
        QCOMPARE(outcome.status, 0);
        QStringList rows = outcome.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(rows.size() >= 3);
        rows.removeFirst();
        for (const QString &row : rows)
            QVERIFY2(row.section(',', 2, 3) == QLatin1String("5.00,0.500"), qPrintable(row));
        QVERIFY2(outcome.err.startsWith(QLatin1String("Stopped: time elapsed 1 s;")), qPrintable(outcome.err));
    }

    // The port held by a program that is not ours (this test), with a file
    // left where an owner's socket would be: the port cannot be opened.
    void noOwnerAnswers()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const QString path = ownerSocketPath(QStringLiteral("korad"));
        QVERIFY(makeRuntimeFolder());
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        SerialHandler holder;
        QVERIFY(holder.OpenPortNamed(QStringLiteral("korad")));
        const Outcome outcome = runTool({"read"});
        QCOMPARE(outcome.status, 3);
        QVERIFY2(outcome.err.startsWith(QLatin1String("voltiqon-cli: cannot open the port \"korad\": it is in use")),
                 qPrintable(outcome.err));
    }

    // --remote takes HOST:PORT and goes with no --port; a server that is not
    // there is a way to the supply that cannot be opened.
    void remoteUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("with --port after") << QStringList{"--remote", "127.0.0.1:1", "--port", "korad", "read"} << 2;
        QTest::newRow("with --port before") << QStringList{"--port", "korad", "--remote", "127.0.0.1:1", "read"} << 2;
        QTest::newRow("no port") << QStringList{"--remote", "127.0.0.1", "read"} << 2;
        QTest::newRow("IPv6 without brackets") << QStringList{"--remote", "::1:5025", "read"} << 2;
        QTest::newRow("no value") << QStringList{"--remote"} << 2;
        QTest::newRow("serve") << QStringList{"--remote", "127.0.0.1:1", "serve"} << 2;
        QTest::newRow("nobody listens") << QStringList{"--remote", "127.0.0.1:1", "read"} << 3;
        QTest::newRow("nobody listens, IPv6") << QStringList{"--remote", "[::1]:1", "status"} << 3;
    }

    void remoteUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err.count('\n'), 1);
    }

    // The server of --remote is named in a failure as the user wrote it, also
    // when its IPv6 zone reads like a placeholder of the message's text.
    void remoteNamedAsGiven_data()
    {
        QTest::addColumn<bool>("ownerBusy");
        QTest::newRow("nobody listens") << false;
        QTest::newRow("owner serves as many as it takes") << true;
    }

    void remoteNamedAsGiven()
    {
        QFETCH(bool, ownerBusy);
        QTcpServer owner;
        QVERIFY(owner.listen(QHostAddress::LocalHostIPv6));
        const QString where
            = QStringLiteral("[::1%1]:") + (ownerBusy ? QString::number(owner.serverPort()) : QStringLiteral("1"));
        QProcess tool;
        tool.start(QStringLiteral(VOLTIQON_CLI), {"--remote", where, "read"});
        tool.closeWriteChannel();
        if (ownerBusy) {
            QVERIFY(owner.waitForNewConnection(10000));
            QTcpSocket *client = owner.nextPendingConnection();
            client->write(busyClosingLine(8) + '\n');
            client->disconnectFromHost();
            if (client->state() != QAbstractSocket::UnconnectedState)
                QVERIFY(client->waitForDisconnected(5000));
        }
        QVERIFY(tool.waitForFinished(20000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(tool.exitCode() == 3, qPrintable(err));
        if (ownerBusy)
            QCOMPARE(err,
                     QStringLiteral("voltiqon-cli: Voltiqon on ") + where
                         + QStringLiteral(" serves 8 programs already\n"));
        else
            QVERIFY2(err.startsWith(QStringLiteral("voltiqon-cli: cannot reach \"") + where + QStringLiteral("\": ")),
                     qPrintable(err));
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(CliThroughOwnerTest)
#include "tst_clithroughowner.moc"
