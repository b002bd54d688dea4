// voltiqon-cli on a port that one of ours holds: each command goes through
// the owner's socket and prints and exits as it does on the port itself. The
// owner here is the test's own, on a thread: the link on the emulator's port,
// and the SCPI parser on the socket named after the port's device.

#include "core/link/serialhandler.h"
#include "core/remote/ownersocket.h"
#include "core/remote/scpiinstrument.h"
#include "core/remote/scpiparser.h"
#include "support/emulatedsupply.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>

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

// The supply as an owner offers it: each call one call of the link.
class LinkedSupply : public ScpiInstrument
{
public:
    explicit LinkedSupply(SerialHandler &link)
        : link(link)
    { }

    bool setsLocked() override { return false; }
    double voltageLimit() override { return link.WireLimitVolts(); }
    double currentLimit() override { return link.WireLimitAmps(); }
    bool setVoltage(double volts) override { return link.SetVoltage(volts); }
    bool setCurrent(double amps) override { return link.SetCurrent(amps); }
    bool setSwitch(SupplySwitch which, bool on) override
    {
        link.SwitchConfirmed(which, on);
        return link.SupplyAnswering();
    }
    bool saveMemory(int number) override { return link.SaveMemory(number) && link.SupplyAnswering(); }
    bool recallMemory(int number) override { return link.RecallMemory(number) && link.SupplyAnswering(); }
    bool reset() override { return false; }
    bool selfTest() override { return link.ReadStatus().has_value(); }
    std::optional<double> voltageSetting() override { return std::nullopt; }
    std::optional<double> currentSetting() override { return std::nullopt; }
    std::optional<double> measuredVoltage() override { return link.ReadVoltage(); }
    std::optional<double> measuredCurrent() override { return link.ReadCurrent(); }
    std::optional<double> measuredPower() override { return std::nullopt; }
    std::optional<unsigned char> status() override { return link.ReadStatus(); }
    std::optional<QString> model() override { return link.Unit().name; }
    std::optional<QString> supplyIdentity() override
    {
        return link.Identified() ? std::optional<QString>(link.Unit().identity) : std::nullopt;
    }

private:
    SerialHandler &link;
};

// Holds the port and serves its socket, one client at a time, until stopped.
class Owner : public QThread
{
public:
    ~Owner() override
    {
        stop = true;
        wait();
    }

    std::atomic<bool> ready{false};

protected:
    void run() override
    {
        SerialHandler link;
        if (!link.OpenPortNamed(QStringLiteral("korad")) || !link.Identify())
            return;
        const QString path = ownerSocketPath(QStringLiteral("korad"));
        makeRuntimeFolder(QFileInfo(path).path());
        QLocalServer::removeServer(path);
        QLocalServer server;
        if (!server.listen(path))
            return;
        LinkedSupply supply(link);
        ready = true;
        while (!stop) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QLocalSocket> client(server.nextPendingConnection());
            ScpiParser parser(supply, QStringLiteral("1.0"));
            while (!stop && client->state() == QLocalSocket::ConnectedState) {
                if (!client->canReadLine() && !client->waitForReadyRead(50))
                    continue;
                while (client->canReadLine()) {
                    for (const QByteArray &response : parser.handleLine(client->readLine().chopped(1)))
                        client->write(response + '\n');
                    client->waitForBytesWritten(1000);
                }
            }
        }
    }

private:
    std::atomic<bool> stop{false};
};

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

        supply.driveLoad(5.0, 1.0);
        Owner owner;
        owner.start();
        QTRY_VERIFY_WITH_TIMEOUT(owner.ready, 5000);
        supply.emulator.clearTranscript();
        const Outcome through = runTool(arguments);
        QCOMPARE(through.status, direct.status);
        QCOMPARE(through.out, direct.out);
        QCOMPARE(through.err, direct.err);
        // A value refused before it was sent: nothing reached the supply.
        if (status == 2)
            QCOMPARE(supply.commands(), QStringList());
    }

    // The owner's supply went silent: no reading, exit 4 and the no-answer
    // text, as on the port.
    void ownersSupplySilent_data()
    {
        QTest::addColumn<QStringList>("arguments");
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
        Owner owner;
        owner.start();
        QTRY_VERIFY_WITH_TIMEOUT(owner.ready, 5000);
        EmulatorOptions silent = EmulatedSupply::fastOptions();
        silent.silent = true;
        supply.emulator.setOptions(silent);
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, 4);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: the supply did not answer\n"));
    }

    // A log through the owner: rows with the supply's values, ended by its
    // duration.
    void logThroughTheOwner()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        Owner owner;
        owner.start();
        QTRY_VERIFY_WITH_TIMEOUT(owner.ready, 5000);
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
        QVERIFY(makeRuntimeFolder(QFileInfo(path).path()));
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
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(CliThroughOwnerTest)
#include "tst_clithroughowner.moc"
