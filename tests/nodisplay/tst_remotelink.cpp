// The supply through the program that holds its port, in one process: an
// owner of the test's own on a local socket in the test's runtime folder feeds
// each line to the SCPI parser over a small instrument, on a thread of its
// own, as a real owner answers between its exchanges. Readings are the
// owner's or none, sets tell a refusal from silence, a late reply is never
// taken for the next one's, and the addresses --remote takes.

#include "core/link/setlimits.h"
#include "core/link/switchcheck.h"
#include "core/remote/closingline.h"
#include "core/remote/remoteaddress.h"
#include "core/remote/remotelink.h"
#include "core/remote/scpiinstrument.h"
#include "core/remote/scpiparser.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QtNumeric>

#include <atomic>

namespace {

// A supply behind an owner: fixed readings, a status byte that follows the
// switches, and every call that would reach the supply recorded.
class OwnedSupply : public ScpiInstrument
{
public:
    bool silent = false;
    bool locked = false;
    bool garbled = false;
    // Sets the supply does not confirm, while it answers requests.
    bool unconfirmed = false;
    QString identityText = QStringLiteral("KORAD KA3005P V5.8 SN:00000002");
    double limitVolts = 30.0;
    double limitAmps = 5.0;

    QStringList calls() const
    {
        QMutexLocker lock(&mutex);
        return recorded;
    }

    bool setsLocked() override { return locked; }
    double voltageLimit() override { return limitVolts; }
    double currentLimit() override { return limitAmps; }
    bool recallAllowed() override { return true; }
    bool setVoltage(double volts) override { return record(QStringLiteral("setVoltage %1").arg(volts)); }
    bool setCurrent(double amps) override { return record(QStringLiteral("setCurrent %1").arg(amps)); }
    bool setSwitch(SupplySwitch which, bool on) override
    {
        if (!record(QStringLiteral("switch %1 %2").arg(int(which)).arg(on)))
            return false;
        statusByte = on ? (statusByte | switchStatusBit(which)) : (statusByte & ~switchStatusBit(which));
        return true;
    }
    bool saveMemory(int number) override { return record(QStringLiteral("save %1").arg(number)); }
    bool recallMemory(int number) override { return record(QStringLiteral("recall %1").arg(number)); }
    bool reset() override { return record(QStringLiteral("reset")); }
    bool selfTest() override { return !silent; }
    std::optional<double> voltageSetting() override { return reading(5.0); }
    std::optional<double> currentSetting() override { return reading(1.0); }
    std::optional<double> measuredVoltage() override { return reading(12.34); }
    std::optional<double> measuredCurrent() override { return reading(0.567); }
    std::optional<double> measuredPower() override { return reading(7.0); }
    std::optional<unsigned char> status() override
    {
        return silent ? std::nullopt : std::optional<unsigned char>(statusByte);
    }
    // The tool through an owner asks no status register.
    ScpiConditions::Snapshot conditions() override { return {}; }
    std::optional<QString> model() override { return std::nullopt; }
    std::optional<QString> supplyIdentity() override
    {
        return silent ? std::nullopt : std::optional<QString>(identityText);
    }

private:
    bool record(const QString &call)
    {
        QMutexLocker lock(&mutex);
        recorded << call;
        return !silent && !unconfirmed;
    }
    std::optional<double> reading(double value)
    {
        if (silent)
            return std::nullopt;
        return garbled ? qQNaN() : value;
    }

    mutable QMutex mutex;
    QStringList recorded;
    unsigned char statusByte = 0x11;
};

// The owner's socket, served on a thread of its own with blocking waits, as
// the client blocks this one. Each connection gets a parser of its own; a
// delay holds each response back.
class Owner : public QThread
{
public:
    explicit Owner(OwnedSupply &supply, const QString &path)
        : supply(supply)
        , path(path)
    { }
    ~Owner() override
    {
        stop = true;
        wait();
    }

    std::atomic<int> delayMs{0};
    std::atomic<bool> listening{false};
    // Set before start: each connection gets this line, then its close.
    QByteArray closingLine;

protected:
    void run() override
    {
        QLocalServer::removeServer(path);
        QLocalServer server;
        listening = server.listen(path);
        while (!stop) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QLocalSocket> client(server.nextPendingConnection());
            if (!closingLine.isEmpty()) {
                client->write(closingLine + '\n');
                client->waitForBytesWritten(1000);
                client->disconnectFromServer();
                continue;
            }
            ScpiParser parser(supply, QStringLiteral("1.0"));
            while (!stop && client->state() == QLocalSocket::ConnectedState) {
                if (!client->canReadLine() && !client->waitForReadyRead(50))
                    continue;
                while (client->canReadLine()) {
                    const QByteArray line = client->readLine().chopped(1);
                    const QList<QByteArray> responses = parser.handleLine(line);
                    if (!responses.isEmpty())
                        QThread::msleep(static_cast<unsigned long>(delayMs.load()));
                    for (const QByteArray &response : responses)
                        client->write(response + '\n');
                    client->waitForBytesWritten(1000);
                }
            }
        }
    }

private:
    OwnedSupply &supply;
    const QString path;
    std::atomic<bool> stop{false};
};

QString socketPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/owner");
}

// A link to the owner at the socket, waiting for each reply as long as given.
std::unique_ptr<RemoteLink> linkTo(const QString &path, int replyWaitMs = RemoteLink::ReplyWaitMs)
{
    return std::make_unique<RemoteLink>([path](QString *error) { return localConnection(path, 2000, error); },
                                        replyWaitMs);
}

} // namespace

class RemoteLinkTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void readings_data()
    {
        QTest::addColumn<QString>("fixture"); // "", "silent" or "garbled"
        QTest::addColumn<bool>("some");
        QTest::newRow("answers") << "" << true;
        QTest::newRow("silent supply") << "silent" << false;
        QTest::newRow("reading that is no number") << "garbled" << false;
    }

    // What the owner could not get from the supply is no reading, never 0.
    void readings()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, some);
        OwnedSupply supply;
        supply.silent = fixture == QLatin1String("silent");
        supply.garbled = fixture == QLatin1String("garbled");
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        auto link = linkTo(socketPath());
        QVERIFY(link->Connect());
        const std::optional<double> volts = link->ReadVoltage();
        QCOMPARE(link->SupplyAnswering(), some);
        const std::optional<double> amps = link->ReadCurrent();
        if (some) {
            QCOMPARE(volts, std::optional<double>(12.34));
            QCOMPARE(amps, std::optional<double>(0.567));
        } else {
            QVERIFY(!volts && !amps);
        }
        QCOMPARE(link->ReadStatus().has_value(), fixture != QLatin1String("silent"));
    }

    void identity_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("identified");
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("ownerAmps"); // what the owner allows now
        QTest::addColumn<double>("limitVolts");
        QTest::addColumn<double>("limitAmps");
        QTest::newRow("classic") << "KORAD KA3005P V5.8 SN:00000002" << false << true << "Korad KA3005P: 30 V, 5 A"
                                 << 5.0 << 30.0 << 5.0;
        QTest::newRow("60 V unit") << "TENMA72-2550V2.0" << false << true << "Tenma 72-2550: 60 V, 3 A" << 3.0 << 60.0
                                   << 3.0;
        // An unlisted unit: the owner's word on its rating holds, whatever
        // it is; the owner holding it to the cautious cap holds it there.
        QTest::newRow("unlisted, rating stated at the owner")
            << "ACME \"PSU\" 1.0" << false << true << "Unknown unit (ACME \"PSU\" 1.0): held to 30 V, 3 A" << 4.0
            << 30.0 << 4.0;
        QTest::newRow("unlisted, held by the owner")
            << "ACME \"PSU\" 1.0" << false << true << "Unknown unit (ACME \"PSU\" 1.0): held to 30 V, 3 A" << 3.0
            << 30.0 << 3.0;
        // Until the unit is known, nothing above the lowest rating of the family.
        QTest::newRow("silent") << "" << true << false << "Unknown unit: held to 30 V, 3 A" << 5.0 << 30.0 << 3.0;
    }

    // The unit, its ratings and so what may be set, from the supply's own
    // identity and the owner's limits as the owner hands them on.
    void identity()
    {
        QFETCH(QString, identity);
        QFETCH(bool, silent);
        QFETCH(bool, identified);
        QFETCH(QString, model);
        QFETCH(double, ownerAmps);
        QFETCH(double, limitVolts);
        QFETCH(double, limitAmps);
        OwnedSupply supply;
        supply.identityText = identity;
        supply.silent = silent;
        supply.limitAmps = ownerAmps;
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        auto link = linkTo(socketPath());
        QVERIFY(link->Connect());
        QCOMPARE(link->Identify(), identified);
        QCOMPARE(link->SupplyAnswering(), !silent);
        QCOMPARE(link->Unit().identity, identified ? identity : QString());
        QCOMPARE(modelText(link->Unit()), model);
        QCOMPARE(setLimitsNow(*link).volts, limitVolts);
        QCOMPARE(setLimitsNow(*link).amps, limitAmps);
        // Nothing above it leaves the client.
        const int before = supply.calls().size();
        QVERIFY(!link->SetCurrent(limitAmps + 0.001));
        QCOMPARE(supply.calls().size(), before);
    }

    void sets_data()
    {
        QTest::addColumn<QString>("fixture"); // "", "silent", "locked", "unconfirmed" or "lower limit"
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<QStringList>("calls");
        const int none = int(SetRefusal::None);
        const int busy = int(SetRefusal::Busy);
        const int range = int(SetRefusal::OutOfRange);
        QTest::newRow("voltage") << ""
                                 << "volts 12.5" << true << none << true << QStringList{"setVoltage 12.5"};
        QTest::newRow("current") << ""
                                 << "amps 0.25" << true << none << true << QStringList{"setCurrent 0.25"};
        QTest::newRow("save") << ""
                              << "save 3" << true << none << true << QStringList{"save 3"};
        QTest::newRow("recall") << ""
                                << "recall 5" << true << none << true << QStringList{"recall 5"};
        QTest::newRow("output on") << ""
                                   << "output on" << true << none << true << QStringList{"switch 0 1"};
        // Above what may be set: refused here, nothing leaves.
        QTest::newRow("above the rating") << ""
                                          << "volts 30.5" << false << none << true << QStringList{};
        QTest::newRow("not a number") << ""
                                      << "volts nan" << false << none << true << QStringList{};
        QTest::newRow("owner allows less") << "lower limit"
                                           << "volts 20" << false << range << true << QStringList{};
        QTest::newRow("owner plays") << "locked"
                                     << "volts 5" << false << busy << true << QStringList{};
        QTest::newRow("owner plays, output") << "locked"
                                             << "output on" << false << busy << true << QStringList{};
        QTest::newRow("silent supply") << "silent"
                                       << "volts 5" << false << none << false << QStringList{"setVoltage 5"};
        QTest::newRow("not confirmed") << "unconfirmed"
                                       << "volts 5" << false << none << true << QStringList{"setVoltage 5"};
        QTest::newRow("silent supply, save") << "silent"
                                             << "save 1" << false << none << false << QStringList{"save 1"};
        // The window's switches, sent without a check of their own (WHICH is
        // the function's number), reach the owner's switch of that very
        // function; a refusal and silence show as a checked switch's do.
        QTest::newRow("unchecked output on") << ""
                                             << "unchecked 0 on" << true << none << true << QStringList{"switch 0 1"};
        QTest::newRow("unchecked over-voltage protection on")
            << ""
            << "unchecked 1 on" << true << none << true << QStringList{"switch 1 1"};
        QTest::newRow("unchecked over-current protection off")
            << ""
            << "unchecked 2 off" << true << none << true << QStringList{"switch 2 0"};
        QTest::newRow("unchecked beeper on") << ""
                                             << "unchecked 3 on" << true << none << true << QStringList{"switch 3 1"};
        QTest::newRow("owner plays, unchecked output") << "locked"
                                                       << "unchecked 0 off" << true << busy << true << QStringList{};
        QTest::newRow("silent supply, unchecked beeper")
            << "silent"
            << "unchecked 3 off" << true << none << false << QStringList{"switch 3 0"};
    }

    void sets()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, action);
        QFETCH(bool, confirmed);
        QFETCH(int, refusal);
        QFETCH(bool, answering);
        QFETCH(QStringList, calls);
        OwnedSupply supply;
        supply.silent = fixture == QLatin1String("silent");
        supply.locked = fixture == QLatin1String("locked");
        supply.unconfirmed = fixture == QLatin1String("unconfirmed");
        if (fixture == QLatin1String("lower limit"))
            supply.limitVolts = 15.0;
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        auto link = linkTo(socketPath());
        QVERIFY(link->Connect());
        supply.silent = false;
        QVERIFY(link->Identify());
        supply.silent = fixture == QLatin1String("silent");
        const QString what = action.section(' ', 0, 0);
        const QString value = action.section(' ', 1);
        bool done = false;
        if (what == QLatin1String("volts"))
            done = link->SetVoltage(value == QLatin1String("nan") ? qQNaN() : value.toDouble());
        else if (what == QLatin1String("amps"))
            done = link->SetCurrent(value.toDouble());
        else if (what == QLatin1String("save"))
            done = link->SaveMemory(value.toInt());
        else if (what == QLatin1String("recall"))
            done = link->RecallMemory(value.toInt());
        else if (what == QLatin1String("unchecked")) {
            // Nothing to confirm: what happened shows in the refusal, the
            // answering and the owner's calls.
            link->SetSwitch(SupplySwitch(value.section(' ', 0, 0).toInt()), value.endsWith(QLatin1String("on")));
            done = true;
        } else
            done = link->SwitchConfirmed(SupplySwitch::Output, value == QLatin1String("on"));
        QCOMPARE(done, confirmed);
        QCOMPARE(int(link->LastRefusal()), refusal);
        QCOMPARE(link->SupplyAnswering(), answering);
        QCOMPARE(supply.calls(), calls);
    }

    // A switch the owner locked out, or one whose status did not show it,
    // leaves the status as it was: refused; a silent supply: no answer.
    void switchOutcomes()
    {
        OwnedSupply supply;
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        auto link = linkTo(socketPath());
        QVERIFY(link->Connect());
        QVERIFY(link->Identify());
        QCOMPARE(switchChecked(*link, SupplySwitch::Output, true), SwitchOutcome::Done);
        supply.locked = true;
        QCOMPARE(switchChecked(*link, SupplySwitch::Output, false), SwitchOutcome::Refused);
        QCOMPARE(switchChecked(*link, SupplySwitch::Output, true), SwitchOutcome::Done);
        supply.locked = false;
        // The owner's switch that its status did not confirm: the status,
        // which still answers, shows it refused.
        supply.unconfirmed = true;
        QCOMPARE(switchChecked(*link, SupplySwitch::Output, false), SwitchOutcome::Refused);
        supply.unconfirmed = false;
        supply.silent = true;
        QCOMPARE(switchChecked(*link, SupplySwitch::Beep, false), SwitchOutcome::NoAnswer);
    }

    void setValuesAndIdentity_data()
    {
        QTest::addColumn<QString>("fixture"); // "", "silent" or "garbled"
        QTest::addColumn<bool>("some");
        QTest::addColumn<QString>("identity");
        QTest::newRow("answers") << "" << true << "KORAD KA3005P V5.8 SN:00000002";
        QTest::newRow("silent supply") << "silent" << false << "Error";
        QTest::newRow("set value that is no number") << "garbled" << false << "KORAD KA3005P V5.8 SN:00000002";
    }

    // The set values and the identity text through the owner, as a memory
    // recall and the identity button ask them: a set value the owner could
    // not get is none, never 0, and a silent supply's identity is the text
    // that says no reply came.
    void setValuesAndIdentity()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, some);
        QFETCH(QString, identity);
        OwnedSupply supply;
        supply.silent = fixture == QLatin1String("silent");
        supply.garbled = fixture == QLatin1String("garbled");
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        auto link = linkTo(socketPath());
        QVERIFY(link->Connect());
        QCOMPARE(link->GetID(), identity);
        QCOMPARE(link->SupplyAnswering(), !supply.silent);
        const std::optional<double> none;
        QCOMPARE(link->ReadSetVoltage(), some ? std::optional<double>(5.0) : none);
        QCOMPARE(link->ReadSetCurrent(), some ? std::optional<double>(1.0) : none);
        const std::optional<SetValues> both = link->ReadSetValues();
        QCOMPARE(both.has_value(), some);
        if (some) {
            QCOMPARE(both->volts, 5.0);
            QCOMPARE(both->amps, 1.0);
        }
    }

    // What the link asked the owner, and what got no answer, as the metrics
    // count them: a reading the owner could not get fails, as one asked
    // where no owner is.
    void exchangeCounts()
    {
        OwnedSupply supply;
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        auto link = linkTo(socketPath());
        QVERIFY(link->Connect());
        QVERIFY(link->ReadVoltage());
        QCOMPARE(link->ExchangesMade(), quint64(1));
        QCOMPARE(link->ExchangesFailed(), quint64(0));
        supply.silent = true;
        QVERIFY(!link->ReadCurrent());
        QCOMPARE(link->ExchangesMade(), quint64(2));
        QCOMPARE(link->ExchangesFailed(), quint64(1));
        auto nowhere = linkTo(socketPath() + QStringLiteral("-none"));
        QVERIFY(!nowhere->ReadVoltage());
        QCOMPARE(nowhere->ExchangesMade(), quint64(1));
        QCOMPARE(nowhere->ExchangesFailed(), quint64(1));
    }

    // A reply that comes after the wait is no reading, and the connection it
    // would come on is dropped: the next request, on a new connection, gets
    // its own answer and not the late one.
    void lateReply()
    {
        OwnedSupply supply;
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        auto link = linkTo(socketPath(), 300);
        QVERIFY(link->Connect());
        owner.delayMs = 1000;
        QVERIFY(!link->ReadVoltage());
        QVERIFY(!link->SupplyAnswering());
        QVERIFY(!link->LinkOpen());
        QVERIFY(!link->ReadCurrent());
        owner.delayMs = 0;
        // This owner serves one connection at a time: it finishes the late
        // reply first, into the connection the link dropped.
        QThread::msleep(1500);
        QVERIFY(link->ReopenLink());
        QCOMPARE(link->ReadCurrent(), std::optional<double>(0.567));
        QVERIFY(link->SupplyAnswering());
    }

    // An owner that closes the connection says why first: the link keeps
    // its word and takes it for no answer, and a busy owner is told apart
    // from one that holds another port now.
    void ownerClosing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("serves");
        QTest::addColumn<QString>("why");
        QTest::newRow("busy") << busyClosingLine(8) << 8 << QStringLiteral("Voltiqon serves 8 programs already");
        QTest::newRow("another port") << otherDeviceClosingLine(QStringLiteral("/dev/ttyUSB1")) << 0
                                      << QStringLiteral("Voltiqon now holds another port (/dev/ttyUSB1)");
    }

    void ownerClosing()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, serves);
        QFETCH(QString, why);
        OwnedSupply supply;
        auto link = linkTo(socketPath());
        {
            Owner owner(supply, socketPath());
            owner.closingLine = line;
            owner.start();
            QTRY_VERIFY(owner.listening);
            QVERIFY(link->Connect());
            QVERIFY(!link->Identify());
            QVERIFY(!link->SupplyAnswering());
            QCOMPARE(link->OwnerBusy(), serves > 0);
            QCOMPARE(link->OwnerServes(), serves);
            QCOMPARE(link->OwnerClosed(), why);
            QVERIFY(!link->LinkOpen());
        }
        // Its next Connect starts afresh.
        Owner owner(supply, socketPath());
        owner.start();
        QTRY_VERIFY(owner.listening);
        QVERIFY(link->Connect());
        QCOMPARE(link->OwnerClosed(), QString());
        QVERIFY(!link->OwnerBusy());
        QVERIFY(link->Identify());
    }

    // No owner: nothing to connect to, and the link says so.
    void noOwner()
    {
        auto link = linkTo(socketPath() + QStringLiteral("-none"));
        QVERIFY(!link->Connect());
        QVERIFY(!link->ConnectError().isEmpty());
        QVERIFY(!link->LinkOpen());
        QVERIFY(!link->ReadVoltage());
        QVERIFY(!link->SetVoltage(1.0));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host"); // empty: refused
        QTest::addColumn<int>("port");
        QTest::newRow("IPv4") << "192.168.1.20:5025"
                              << "192.168.1.20" << 5025;
        QTest::newRow("name") << "lab-pc:5025"
                              << "lab-pc" << 5025;
        QTest::newRow("IPv6") << "[::1]:5025"
                              << "::1" << 5025;
        QTest::newRow("IPv6 full") << "[fe80::1:2]:1"
                                   << "fe80::1:2" << 1;
        QTest::newRow("highest port") << "localhost:65535"
                                      << "localhost" << 65535;
        QTest::newRow("port 0") << "localhost:0"
                                << "" << 0;
        QTest::newRow("port too high") << "localhost:65536"
                                       << "" << 0;
        QTest::newRow("no port") << "localhost"
                                 << "" << 0;
        QTest::newRow("empty port") << "localhost:"
                                    << "" << 0;
        QTest::newRow("no host") << ":5025"
                                 << "" << 0;
        QTest::newRow("sign in port") << "localhost:+80"
                                      << "" << 0;
        QTest::newRow("IPv6 without brackets") << "::1:5025"
                                               << "" << 0;
        QTest::newRow("IPv4 in brackets") << "[127.0.0.1]:5025"
                                          << "" << 0;
        QTest::newRow("brackets without port") << "[::1]"
                                               << "" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        RemoteAddress address;
        QCOMPARE(parseRemoteAddress(text, &address), !host.isEmpty());
        if (!host.isEmpty()) {
            QCOMPARE(address.host, host);
            QCOMPARE(int(address.port), port);
        }
    }
};

VOLTIQON_GUILESS_TEST_MAIN(RemoteLinkTest)
#include "tst_remotelink.moc"
