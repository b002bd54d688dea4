// The link to the supply against the emulator: the bytes on the wire for every
// command, the formats at their edges, read-back tolerances, replies that are
// missing, late or wrong, the port table, and an unplugged supply.

#include "core/link/commandtext.h"
#include "core/link/serialhandler.h"
#include "core/link/setlimits.h"
#include "core/link/unitmodels.h"
#include "support/emulatedsupply.h"
#include "support/family.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <ctime>
#include <optional>
#include <thread>
#include <tuple>

namespace {

// The operations by name, for the data tables.
QVariant run(SerialHandler &link, const QString &operation, double value)
{
    if (operation == QLatin1String("SetVoltage"))
        return link.SetVoltage(value);
    if (operation == QLatin1String("SetCurrent"))
        return link.SetCurrent(value);
    if (operation == QLatin1String("GetVoltage"))
        return link.GetVoltage();
    if (operation == QLatin1String("GetCurrent"))
        return link.GetCurrent();
    if (operation == QLatin1String("GetID"))
        return link.GetID();
    if (operation == QLatin1String("GetStatus"))
        return int(static_cast<unsigned char>(link.GetStatus()));
    if (operation == QLatin1String("SetOutput")) {
        link.SetOutput(value != 0.0);
        return QVariant();
    }
    return QStringLiteral("unknown operation");
}

// 5 V and 1 A into the default 10 ohms: the supply measures 5 V and 0.5 A.
SupplyState fiveVoltsIntoTenOhms()
{
    SupplyState state;
    state.setVoltage = 5.0;
    state.setCurrent = 1.0;
    state.outputOn = true;
    return state;
}

// The emulator plugged in as "korad", holding that state when one is given,
// and the link open on it.
bool plugInAndOpen(EmulatedSupply &supply, SerialHandler &link, const std::optional<SupplyState> &state = std::nullopt)
{
    if (!supply.plugInAs())
        return false;
    if (state)
        supply.emulator.setState(*state);
    return link.OpenPort(1);
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

class SerialHandlerTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void portNames_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "korad";
        QTest::newRow("2") << 2 << "COM2";
        QTest::newRow("16") << 16 << "COM16";
        QTest::newRow("17") << 17 << "";
        QTest::newRow("-1") << -1 << "";
    }

    void portNames()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(portName(number), name);

        // A number without a name leaves a fresh port nameless, and its open fails.
        SerialHandler link;
        const bool opened = link.OpenPort(static_cast<char>(number));
        QCOMPARE(link.port().portName(), name);
        if (name.isEmpty())
            QVERIFY(!opened);
    }

    // The reader waits this many bytes' wire time without looking: a count
    // one too high would hold a reply that is already whole.
    void replyBytesStillDue_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("lineDialect");
        QTest::addColumn<int>("due");
        const int volts = int(ReplyForm::Volts);
        const int amps = int(ReplyForm::Amps);
        QTest::newRow("volts, first digit") << QByteArray("1") << volts << false << 4;
        QTest::newRow("volts, two digits") << QByteArray("12") << volts << false << 3;
        QTest::newRow("volts, point") << QByteArray("2.") << volts << false << 2;
        QTest::newRow("volts, one decimal") << QByteArray("02.0") << volts << false << 1;
        QTest::newRow("volts, whole") << QByteArray("12.00") << volts << false << 0;
        QTest::newRow("volts, no leading zero, whole") << QByteArray("2.00") << volts << false << 0;
        QTest::newRow("amps, first digit") << QByteArray("0") << amps << false << 4;
        QTest::newRow("amps, point first") << QByteArray(".") << amps << false << 3;
        QTest::newRow("amps with stray") << QByteArray("0.5") << int(ReplyForm::AmpsWithStray) << false << 2;
        QTest::newRow("line dialect adds its LF") << QByteArray("1") << volts << true << 5;
        QTest::newRow("line dialect, whole") << QByteArray("12.00\n") << volts << true << 0;
        QTest::newRow("line dialect, before LF") << QByteArray("12.00") << volts << true << 1;
        QTest::newRow("garbage") << QByteArray("?#") << volts << false << 0;
        QTest::newRow("status") << QByteArray("Q") << int(ReplyForm::Status) << false << 0;
        QTest::newRow("identity") << QByteArray("KORAD") << int(ReplyForm::Text) << false << 0;
    }

    void replyBytesStillDue()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, form);
        QFETCH(bool, lineDialect);
        QFETCH(int, due);
        QCOMPARE(::replyBytesStillDue(bytes, ReplyForm(form), lineDialect), due);
    }

    // The number a reply holds is the only reading the link ever gives: a
    // reply one character off its form is none.
    void replyNumber_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("lineDialect");
        QTest::addColumn<double>("number"); // -1: none
        const int volts = int(ReplyForm::Volts);
        const int amps = int(ReplyForm::Amps);
        const int stray = int(ReplyForm::AmpsWithStray);
        QTest::newRow("volts") << QByteArray("05.00") << volts << false << 5.0;
        QTest::newRow("volts, two whole digits") << QByteArray("12.34") << volts << false << 12.34;
        QTest::newRow("volts, no leading zero") << QByteArray("5.00") << volts << false << 5.0;
        QTest::newRow("volts, one decimal short") << QByteArray("05.0") << volts << false << -1.0;
        QTest::newRow("volts, a decimal too many") << QByteArray("05.000") << volts << false << -1.0;
        QTest::newRow("volts, three whole digits") << QByteArray("123.4") << volts << false << -1.0;
        QTest::newRow("volts, no whole digit") << QByteArray(".500") << volts << false << -1.0;
        QTest::newRow("volts, no point") << QByteArray("05000") << volts << false << -1.0;
        QTest::newRow("volts, two points") << QByteArray("0.5.0") << volts << false << -1.0;
        QTest::newRow("volts, a sign") << QByteArray("-5.00") << volts << false << -1.0;
        QTest::newRow("volts, a blank") << QByteArray(" 5.00") << volts << false << -1.0;
        QTest::newRow("volts, garbage") << QByteArray("?#.##") << volts << false << -1.0;
        QTest::newRow("volts, two replies run together") << QByteArray("05.0005.00") << volts << false << -1.0;
        QTest::newRow("volts, an amperes reply") << QByteArray("0.500") << volts << false << -1.0;
        QTest::newRow("volts, classic run into LF") << QByteArray("05.00\n") << volts << false << 5.0;
        QTest::newRow("volts, line dialect") << QByteArray("05.00\n") << volts << true << 5.0;
        QTest::newRow("volts, line dialect, CR LF") << QByteArray("05.00\r\n") << volts << true << 5.0;
        QTest::newRow("volts, line dialect, no LF") << QByteArray("05.00") << volts << true << -1.0;
        QTest::newRow("amps") << QByteArray("0.500") << amps << false << 0.5;
        QTest::newRow("amps, no leading zero") << QByteArray(".500") << amps << false << 0.5;
        QTest::newRow("amps, a volts reply") << QByteArray("05.00") << amps << false << -1.0;
        QTest::newRow("amps, two whole digits") << QByteArray("10.500") << amps << false << -1.0;
        QTest::newRow("amps, stray byte not expected") << QByteArray("0.500\x01") << amps << false << -1.0;
        QTest::newRow("amps with stray, stray") << QByteArray("0.500\x01") << stray << false << 0.5;
        QTest::newRow("amps with stray, other stray") << QByteArray("0.500\xBC") << stray << false << 0.5;
        QTest::newRow("amps with stray, none") << QByteArray("0.500") << stray << false << 0.5;
        QTest::newRow("amps with stray, another byte") << QByteArray("0.500X") << stray << false << -1.0;
        QTest::newRow("status form") << QByteArray("05.00") << int(ReplyForm::Status) << false << -1.0;
        QTest::newRow("empty") << QByteArray() << volts << false << -1.0;
    }

    void replyNumber()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, form);
        QFETCH(bool, lineDialect);
        QFETCH(double, number);
        const std::optional<double> read = ::replyNumber(bytes, ReplyForm(form), lineDialect);
        if (number < 0) {
            QVERIFY2(!read, qPrintable(QString::number(read.value_or(0.0))));
        } else {
            QVERIFY(read);
            QCOMPARE(*read, number);
        }
    }

    void opensByPortNameWithLineSettings_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("korad") << 1;
        QTest::newRow("COM16") << 16;
    }

    void opensByPortNameWithLineSettings()
    {
        QFETCH(int, number);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs(portName(number)));
        SerialHandler link;
        QVERIFY(link.OpenPort(static_cast<char>(number)));
        const QSerialPort &port = link.port();
        QVERIFY(port.isOpen());
        QCOMPARE(port.openMode(), QIODevice::ReadWrite);
        QCOMPARE(port.baudRate(QSerialPort::Input), 9600);
        QCOMPARE(port.baudRate(QSerialPort::Output), 9600);
        QCOMPARE(port.dataBits(), QSerialPort::Data8);
        QCOMPARE(port.parity(), QSerialPort::NoParity);
        QCOMPARE(port.stopBits(), QSerialPort::OneStop);
        QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
    }

    void missingDeviceFailsToOpen()
    {
        SerialHandler link;
        QVERIFY(!link.OpenPort(5));
        QVERIFY(!link.port().isOpen());
        QCOMPARE(link.port().portName(), QStringLiteral("COM5"));
    }

    // The exact bytes each operation puts on the line, and its result from a
    // healthy supply.
    void wire_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("result");

        QTest::newRow("30 V") << "SetVoltage" << 30.0 << QByteArray("VSET1:30.00VSET1?") << QVariant(true);
        QTest::newRow("30.01 V refused") << "SetVoltage" << 30.01 << QByteArray() << QVariant(false);
        QTest::newRow("0 V") << "SetVoltage" << 0.0 << QByteArray("VSET1:00.00VSET1?") << QVariant(true);
        QTest::newRow("3.3 V") << "SetVoltage" << 3.3 << QByteArray("VSET1:03.30VSET1?") << QVariant(true);
        QTest::newRow("9.999 V") << "SetVoltage" << 9.999 << QByteArray("VSET1:10.00VSET1?") << QVariant(true);
        QTest::newRow("12 V") << "SetVoltage" << 12.0 << QByteArray("VSET1:12.00VSET1?") << QVariant(true);
        // Below 0 and not-a-number are refused before anything is sent, as above the rating.
        QTest::newRow("-2 V refused") << "SetVoltage" << -2.0 << QByteArray() << QVariant(false);
        QTest::newRow("-1e300 V refused") << "SetVoltage" << -1e300 << QByteArray() << QVariant(false);
        QTest::newRow("nan V refused") << "SetVoltage" << std::nan("") << QByteArray() << QVariant(false);
        QTest::newRow("-0 V") << "SetVoltage" << -0.0 << QByteArray("VSET1:00.00VSET1?") << QVariant(true);
        // Until a whole identity names the unit, nothing above the family's
        // lowest ratings (30 V, 3 A) goes to the wire.
        QTest::newRow("3 A") << "SetCurrent" << 3.0 << QByteArray("ISET1:3.000ISET1?") << QVariant(true);
        QTest::newRow("3.001 A refused unidentified") << "SetCurrent" << 3.001 << QByteArray() << QVariant(false);
        QTest::newRow("5 A refused unidentified") << "SetCurrent" << 5.0 << QByteArray() << QVariant(false);
        QTest::newRow("0.01 A") << "SetCurrent" << 0.01 << QByteArray("ISET1:0.010ISET1?") << QVariant(true);
        QTest::newRow("0.5 A") << "SetCurrent" << 0.5 << QByteArray("ISET1:0.500ISET1?") << QVariant(true);
        QTest::newRow("1.5 A") << "SetCurrent" << 1.5 << QByteArray("ISET1:1.500ISET1?") << QVariant(true);
        QTest::newRow("-0.5 A refused") << "SetCurrent" << -0.5 << QByteArray() << QVariant(false);
        QTest::newRow("-1e300 A refused") << "SetCurrent" << -1e300 << QByteArray() << QVariant(false);
        QTest::newRow("nan A refused") << "SetCurrent" << std::nan("") << QByteArray() << QVariant(false);
        QTest::newRow("-0 A") << "SetCurrent" << -0.0 << QByteArray("ISET1:0.000ISET1?") << QVariant(true);
        QTest::newRow("voltage") << "GetVoltage" << 0.0 << QByteArray("VOUT1?") << QVariant(0.0);
        QTest::newRow("current") << "GetCurrent" << 0.0 << QByteArray("IOUT1?") << QVariant(0.0);
        QTest::newRow("identity") << "GetID" << 0.0 << QByteArray("*IDN?")
                                  << QVariant(QStringLiteral("KORAD KA3005P V5.5 SN:00000001"));
        QTest::newRow("status") << "GetStatus" << 0.0 << QByteArray("STATUS?") << QVariant(0x11);
        QTest::newRow("output on") << "SetOutput" << 1.0 << QByteArray("OUT1") << QVariant();
        QTest::newRow("output off") << "SetOutput" << 0.0 << QByteArray("OUT0") << QVariant();
    }

    void wire()
    {
        QFETCH(QString, operation);
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, result);

        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.identity = "KORAD KA3005P V5.5 SN:00000001"; // longer than sixteen, read whole without pacing
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));

        QCOMPARE(run(link, operation, value), result);
        QTRY_COMPARE_WITH_TIMEOUT(supply.received(), bytes, 1000);
        QTest::qWait(30); // nothing else follows
        QCOMPARE(supply.received(), bytes);
    }

    void readBackTolerance_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("matches");
        QTest::newRow("12 V read back 12.01") << "SetVoltage" << 12.0 << 0.01 << true;
        QTest::newRow("12 V read back 12.03") << "SetVoltage" << 12.0 << 0.03 << false;
        QTest::newRow("12 V read back 11.97") << "SetVoltage" << 12.0 << -0.03 << false;
        QTest::newRow("0.5 A read back 0.501") << "SetCurrent" << 0.5 << 0.001 << true;
        QTest::newRow("0.5 A read back 0.503") << "SetCurrent" << 0.5 << 0.003 << false;
    }

    void readBackTolerance()
    {
        QFETCH(QString, operation);
        QFETCH(double, value);
        QFETCH(double, offset);
        QFETCH(bool, matches);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.voltageReadBackOffset = offset;
        options.currentReadBackOffset = offset;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QCOMPARE(run(link, operation, value).toBool(), matches);
    }

    // A supply that never answers: each operation's no-answer result, after
    // waiting no longer than its bound.
    void silentSupply_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("value");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<int>("blockMs");
        // A set: its wire time, the 50 ms gap, then the read-back's 200 ms wait.
        QTest::newRow("SetVoltage") << "SetVoltage" << 5.0 << QVariant(false) << 12 + 50 + 200;
        QTest::newRow("GetVoltage") << "GetVoltage" << 0.0 << QVariant(0.0) << 1000;
        QTest::newRow("GetCurrent") << "GetCurrent" << 0.0 << QVariant(0.0) << 200;
        QTest::newRow("SetCurrent") << "SetCurrent" << 1.0 << QVariant(false) << 12 + 50 + 200;
        QTest::newRow("GetID") << "GetID" << 0.0 << QVariant(QStringLiteral("Error")) << 150;
        QTest::newRow("GetStatus") << "GetStatus" << 0.0 << QVariant(0) << 200;
        QTest::newRow("SetOutput") << "SetOutput" << 1.0 << QVariant() << 50;
    }

    void silentSupply()
    {
        QFETCH(QString, operation);
        QFETCH(double, value);
        QFETCH(QVariant, result);
        QFETCH(int, blockMs);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run(link, operation, value), result);
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= blockMs * 0.9 && took <= blockMs * 1.3 + 30,
                 qPrintable(QStringLiteral("blocked %1 ms, bound %2 ms").arg(took).arg(blockMs)));
    }

    // Once the supply missed an answer, every exchange waits only a short
    // probe for the next one, and still sends what it sends; the first answer
    // brings the full waits back.
    void silentSupplyIsProbedBriefly_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pausesMs"); // what the operation prescribes besides its waits
        QTest::newRow("SetVoltage") << "SetVoltage" << 5.0 << QByteArray("VSET1:05.00VSET1?") << 50;
        QTest::newRow("GetVoltage") << "GetVoltage" << 0.0 << QByteArray("VOUT1?") << 0;
        QTest::newRow("GetCurrent") << "GetCurrent" << 0.0 << QByteArray("IOUT1?") << 0;
        QTest::newRow("SetCurrent") << "SetCurrent" << 1.0 << QByteArray("ISET1:1.000ISET1?") << 50;
        QTest::newRow("GetID") << "GetID" << 0.0 << QByteArray("*IDN?") << 0;
        QTest::newRow("GetStatus") << "GetStatus" << 0.0 << QByteArray("STATUS?") << 0;
        QTest::newRow("SetOutput") << "SetOutput" << 1.0 << QByteArray("OUT1") << 50;
    }

    void silentSupplyIsProbedBriefly()
    {
        QFETCH(QString, operation);
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        QFETCH(int, pausesMs);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.SupplyAnswering());
        QCOMPARE(link.GetCurrent(), 0.0); // the miss
        QVERIFY(!link.SupplyAnswering());
        supply.emulator.clearTranscript();

        QElapsedTimer clock;
        clock.start();
        run(link, operation, value);
        const qint64 took = clock.elapsed();
        QVERIFY2(took <= pausesMs + 25 + 50, // the probe, and room for a loaded machine
                 qPrintable(QStringLiteral("blocked %1 ms").arg(took)));
        QTRY_COMPARE_WITH_TIMEOUT(supply.received(), bytes, 1000);
        QVERIFY(!link.SupplyAnswering());

        supply.emulator.setState(fiveVoltsIntoTenOhms());
        supply.emulator.setOptions(EmulatedSupply::fastOptions());
        QCOMPARE(link.GetVoltage(), 5.0);
        QVERIFY(link.SupplyAnswering());
    }

    // A reply that comes after the probe has ended shows that the supply
    // speaks: the next exchange waits its full bound again.
    void lateAnswerEndsTheProbe()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.replyDelayMs = 60;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        options.replyDelayMs = 250; // past the 200 ms of a current reading
        supply.emulator.setOptions(options);
        QCOMPARE(link.GetCurrent(), 0.0);
        QVERIFY(!link.SupplyAnswering());
        options.replyDelayMs = 60; // past the probe, within the full wait
        supply.emulator.setOptions(options);
        QCOMPARE(link.GetCurrent(), 0.0); // probed only: the answer comes later
        QTest::qWait(100);
        QCOMPARE(link.GetCurrent(), 0.5);
        QVERIFY(link.SupplyAnswering());
    }

    // The whole identity, up to the 32 bytes current units answer, paced like
    // the line; what follows reads its own reply, not the identity's tail.
    void longIdentityThenStatus_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("pacing");
        QTest::newRow("32 bytes, paced") << "RND 320-KD3005P V4.2 SN:59834414" << true;
        QTest::newRow("32 bytes, at once") << "RND 320-KD3005P V4.2 SN:59834414" << false;
        QTest::newRow("30 bytes, paced") << "KORAD KA3005P V5.5 SN:00000001" << true;
        QTest::newRow("17 bytes, paced") << "KORAD KA3005P V55" << true;
    }

    void longIdentityThenStatus()
    {
        QFETCH(QString, identity);
        QFETCH(bool, pacing);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.pacing = pacing;
        options.identity = identity.toStdString();
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QCOMPARE(link.GetID(), identity);
        QCOMPARE(int(static_cast<unsigned char>(link.GetStatus())), 0x51);
        QCOMPARE(link.GetVoltage(), 5.0);
    }

    // A late reply that arrives during a set command is not its read-back:
    // the input is emptied before the query.
    void lateReplyIsNotTheReadBack_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("value");
        QTest::newRow("SetCurrent") << "SetCurrent" << 0.5;
        QTest::newRow("SetVoltage") << "SetVoltage" << 7.5;
    }

    void lateReplyIsNotTheReadBack()
    {
        QFETCH(QString, operation);
        QFETCH(double, value);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.replyDelayMs = 250; // past the current reading's 200 ms
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        // The output is off, so the late reading is "0.000": never a read-back of 0.5 A or 7.5 V.
        QCOMPARE(link.GetCurrent(), 0.0);
        supply.emulator.setOptions(EmulatedSupply::fastOptions());
        // The late reading lands during the set command's 50 ms pause.
        QCOMPARE(run(link, operation, value).toBool(), true);
        QCOMPARE(supply.commands().last(),
                 operation == "SetCurrent" ? QStringLiteral("ISET1?") : QStringLiteral("VSET1?"));
    }

    // Every member of the family: the link learns its model, ratings and line
    // dialect from the identity, and then every command works as with the
    // classic unit; a set above the rating sends nothing.
    void family_data() { family::addRows(); }

    void family()
    {
        QFETCH(QString, model);
        QFETCH(QString, shown);
        QFETCH(bool, lineDialect);
        QFETCH(double, volts);
        QFETCH(double, amps);
        const EmulatorOptions options = family::optionsFor(model);
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());
        QCOMPARE(modelText(link.Unit()), shown);
        QCOMPARE(link.LineDialect(), lineDialect);
        QCOMPARE(link.RatedVolts(), volts);
        QCOMPARE(link.RatedAmps(), amps);
        const QByteArray end = lineDialect ? "\n" : "";

        supply.emulator.clearTranscript();
        QVERIFY(!link.SetVoltage(volts + 0.01));
        QVERIFY(!link.SetCurrent(amps + 0.001));
        QTest::qWait(20);
        QCOMPARE(supply.received(), QByteArray());

        QVERIFY(link.SetVoltage(volts));
        QVERIFY(link.SetCurrent(amps));
        link.SetOutput(true);
        QCOMPARE(link.GetVoltage(), supply.emulator.outputVoltage());
        QCOMPARE(link.GetCurrent(), supply.emulator.outputCurrent());
        QVERIFY(supply.emulator.outputVoltage() > 0.0);
        QCOMPARE(int(static_cast<unsigned char>(link.GetStatus())) & 0x40, 0x40);
        QCOMPARE(link.GetID(), QString::fromStdString(options.identity));
        QVERIFY(link.SupplyAnswering());
        const QByteArray voltage = voltageSetCommand(volts).toLatin1();
        const QByteArray current = currentSetCommand(amps).toLatin1();
        QCOMPARE(supply.received(),
                 voltage + end + "VSET1?" + end + current + end + "ISET1?" + end + "OUT1" + end + "VOUT1?" + end
                     + "IOUT1?" + end + "STATUS?" + end + "*IDN?" + end);
        QCOMPARE(supply.emulator.state().setVoltage, volts);
    }

    // The protections, the beeper and the memories: their bytes, and the
    // status and set values the supply reports after them.
    void supplyFunctions_data()
    {
        QTest::addColumn<bool>("lineDialect");
        QTest::newRow("classic") << false;
        QTest::newRow("line dialect") << true;
    }

    void supplyFunctions()
    {
        QFETCH(bool, lineDialect);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.lineDialect = lineDialect;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());
        supply.emulator.clearTranscript();

        link.SetSwitch(SupplySwitch::OverVoltageProtection, true);
        link.SetSwitch(SupplySwitch::OverCurrentProtection, true);
        link.SetSwitch(SupplySwitch::Beep, false);
        QCOMPARE(int(static_cast<unsigned char>(link.GetStatus())) & 0xb0, 0xa0);
        QVERIFY(link.SetVoltage(12.5));
        QVERIFY(link.SetCurrent(1.25));
        QVERIFY(link.SaveMemory(3));
        QVERIFY(link.SetVoltage(3.3));
        QVERIFY(!link.SaveMemory(0));
        QVERIFY(!link.RecallMemory(6));
        QVERIFY(link.RecallMemory(3));
        const std::optional<SetValues> values = link.ReadSetValues();
        QVERIFY(values);
        QCOMPARE(values->volts, 12.5);
        QCOMPARE(values->amps, 1.25);
        link.SetSwitch(SupplySwitch::OverVoltageProtection, false);
        QCOMPARE(int(static_cast<unsigned char>(link.GetStatus())) & 0x80, 0);
        QCOMPARE(supply.commands(),
                 (QStringList{"OVP1", "OCP1", "BEEP0", "STATUS?", "VSET1:12.50", "VSET1?", "ISET1:1.250", "ISET1?",
                              "SAV3", "VSET1:03.30", "VSET1?", "RCL3", "VSET1?", "ISET1?", "OVP0", "STATUS?"}));
    }

    // A unit that answers neither dialect: Identify says so within its two
    // bounds and the link stays classic; the request ending in LF follows the
    // bare one only once a unit of the dialect has dropped the bare bytes.
    // Later tries are one short probe each, with the LF request that units of
    // both dialects answer.
    void silentUnitIsNotIdentified()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!link.Identify());
        QVERIFY(clock.elapsed() < 500);
        QVERIFY(!link.Identified() && !link.LineDialect());
        QCOMPARE(link.RatedVolts(), 30.0);
        QCOMPARE(supply.received(), QByteArray("*IDN?*IDN?\n"));
        const std::vector<TranscriptEntry> asked = supply.emulator.transcript();
        QCOMPARE(asked.size(), std::size_t(2));
        QVERIFY2(asked[1].timeMs - asked[0].timeMs >= 100,
                 qPrintable(QString::number(asked[1].timeMs - asked[0].timeMs)));
        supply.emulator.clearTranscript();
        clock.restart();
        QVERIFY(!link.Identify());
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(supply.received(), QByteArray("*IDN?\n"));
    }

    // A unit of the line dialect that is still starting up after a replug
    // ignores every request, and drops bytes that waited 100 ms for their LF:
    // the link, asking again as a log does, finds it once it is up.
    void lineDialectUnitFoundAfterItsStartUp()
    {
        EmulatorOptions options = family::optionsFor(QStringLiteral("KA3005PS"));
        options.pacing = true;
        options.startUpMs = 1500;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QElapsedTimer clock;
        clock.start();
        bool identified = link.Identify();
        while (!identified && clock.elapsed() < 4000) {
            QTest::qWait(250); // a log's pace of asking again, shortened
            identified = link.Identify();
        }
        QVERIFY2(identified, supply.received().toStdString().c_str());
        QVERIFY(link.LineDialect());
        QCOMPARE(link.Unit().identity, QString::fromStdString(options.identity));
        QVERIFY(link.ReadVoltage().has_value());
    }

    // Replies that come, but not as they should.
    void misbehavingSupply_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("value");
        QTest::addColumn<QVariant>("result");

        QTest::newRow("late voltage reply") << "delay 1200"
                                            << "GetVoltage" << 0.0 << QVariant(0.0);
        QTest::newRow("late set voltage reply") << "delay 300"
                                                << "SetVoltage" << 5.0 << QVariant(false);
        QTest::newRow("slow but in time") << "delay 60"
                                          << "GetCurrent" << 0.0 << QVariant(0.5);
        QTest::newRow("healthy reading") << "none"
                                         << "GetVoltage" << 0.0 << QVariant(5.0);
        QTest::newRow("garbage reading") << "garbage"
                                         << "GetCurrent" << 0.0 << QVariant(0.0);
        QTest::newRow("garbage read-back of 5 V") << "garbage"
                                                  << "SetVoltage" << 5.0 << QVariant(false);
        // Garbage is no reading, not a 0 that would confirm 0 V.
        QTest::newRow("garbage read-back of 0 V") << "garbage"
                                                  << "SetVoltage" << 0.0 << QVariant(false);
        QTest::newRow("stray byte before read-back") << "stray"
                                                     << "SetVoltage" << 12.0 << QVariant(false);
        QTest::newRow("stray byte before reading") << "stray"
                                                   << "GetVoltage" << 0.0 << QVariant(0.0);
        QTest::newRow("sixteen-character identity") << "short identity"
                                                    << "GetID" << 0.0 << QVariant(QStringLiteral("KORADKA3005PV2.0"));
        QTest::newRow("zero byte in identity") << "zero byte"
                                               << "GetID" << 0.0 << QVariant(QStringLiteral("KORAD"));
        // The stray byte some units send after the ISET1? reply is theirs, not the value's.
        QTest::newRow("extra byte after ISET1?") << "extra byte"
                                                 << "SetCurrent" << 0.5 << QVariant(true);
        QTest::newRow("nan read-back") << "nan"
                                       << "SetVoltage" << 0.0 << QVariant(false);
    }

    void misbehavingSupply()
    {
        QFETCH(QString, fault);
        QFETCH(QString, operation);
        QFETCH(double, value);
        QFETCH(QVariant, result);

        EmulatorOptions options = EmulatedSupply::fastOptions();
        if (fault.startsWith(QLatin1String("delay ")))
            options.replyDelayMs = fault.mid(6).toInt();
        options.garbageReplies = fault == QLatin1String("garbage");
        options.strayByteBeforeReply = fault == QLatin1String("stray");
        options.shortIdentity = fault == QLatin1String("short identity");
        options.extraByteAfterCurrentQuery = fault == QLatin1String("extra byte");
        if (fault == QLatin1String("zero byte"))
            options.identity = std::string("KORAD\0EMU3005 V2.1 SN:0001", 26);
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.emulator.setState(fiveVoltsIntoTenOhms());
        if (fault == QLatin1String("nan")) {
            // A read-back of "nan" must not count as a number at all.
            EmulatorOptions nanOptions = options;
            nanOptions.voltageReadBackOffset = std::nan("");
            supply.emulator.setOptions(nanOptions);
        }
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QCOMPARE(run(link, operation, value), result);
    }

    // A late reply stays in the input; the next reading clears it first.
    void lateReplyDoesNotLeakIntoTheNextReading()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.replyDelayMs = 250;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));

        QCOMPARE(link.GetCurrent(), 0.0); // the reply comes after the 200 ms wait
        QTest::qWait(100);
        supply.emulator.setOptions(EmulatedSupply::fastOptions());
        QCOMPARE(link.GetCurrent(), 0.5);
    }

    // The line as it is: against each fault, every reading the link gives is
    // the supply's answer to that very request (5.00 V and 0.500 A here), or
    // none; never a value moved from another request, two run together, or a
    // form of no number read as 0. Readings follow each other as a log at
    // "max" takes them, on the real line's timing.
    void readingsAreRightOrNone_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<double>("leastShare"); // of readings that must come
        QTest::newRow("one reply in 7 late by 105 ms") << "late 7 105" << 0.7;
        QTest::newRow("one reply in 5 late by 300 ms") << "late 5 300" << 0.4;
        QTest::newRow("one reading in 5 of the wrong form") << "wrong form 5" << 0.5;
        QTest::newRow("no leading zero") << "no leading zero" << 1.0;
        QTest::newRow("replies 100 ms after the request") << "delay 100" << 1.0;
        QTest::newRow("stray byte after ISET1?") << "extra byte" << 1.0;
        QTest::newRow("commands within 50 ms dropped") << "gap 50" << 0.8;
    }

    void readingsAreRightOrNone()
    {
        QFETCH(QString, fault);
        QFETCH(double, leastShare);
        const QStringList words = fault.split(' ');
        EmulatorOptions options; // paced like the real line
        if (words.first() == "late") {
            options.lateReplyEvery = words.at(1).toInt();
            options.lateReplyMs = words.at(2).toInt();
        }
        options.wrongFormEvery = fault.startsWith("wrong form") ? words.last().toInt() : 0;
        options.noLeadingZero = fault == "no leading zero";
        options.replyDelayMs = words.first() == "delay" ? words.at(1).toInt() : 0;
        options.extraByteAfterCurrentQuery = fault == "extra byte";
        // Less the few ms the emulator may stamp a command late on a busy machine.
        options.minCommandGapMs = words.first() == "gap" ? words.at(1).toInt() - 5 : 0;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QVERIFY(link.Identify());

        int asked = 0;
        int answered = 0;
        QStringList wrong;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            const std::optional<double> volts = link.ReadVoltage();
            const std::optional<double> amps = link.ReadCurrent();
            asked += 2;
            answered += int(volts.has_value()) + int(amps.has_value());
            if (volts && *volts != 5.0)
                wrong << QStringLiteral("%1 V").arg(*volts);
            if (amps && *amps != 0.5)
                wrong << QStringLiteral("%1 A").arg(*amps);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
        QVERIFY2(answered >= leastShare * asked,
                 qPrintable(QStringLiteral("%1 of %2 readings").arg(answered).arg(asked)));

        // Sets are confirmed on the same line, unless a read-back came too
        // late: then a set never counts as confirmed.
        const bool setVoltage = link.SetVoltage(7.5);
        const bool setCurrent = link.SetCurrent(0.25);
        if (options.lateReplyMs <= 200) {
            QVERIFY(setVoltage && setCurrent);
            QCOMPARE(supply.emulator.state().setVoltage, 7.5);
            QCOMPARE(supply.emulator.state().setCurrent, 0.25);
        }
    }

    // One short session after another on a slow unit whose replies often
    // come late: a reply to an earlier session's request is never taken for
    // the identity or the status of a later one.
    void sessionsDoNotReadEachOthersReplies()
    {
        EmulatorOptions options = family::optionsFor(QStringLiteral("72-2535"));
        options.pacing = true;
        options.replyDelayMs = 100;
        options.lateReplyEvery = 3;
        options.lateReplyMs = 300;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        const QString identity = QString::fromStdString(options.identity);
        int statuses = 0;
        for (int session = 0; session < 10; ++session) {
            SerialHandler link;
            QVERIFY(link.OpenPort(1));
            if (!link.Identify())
                continue;
            QCOMPARE(link.Unit().identity, identity);
            const std::optional<unsigned char> status = link.ReadStatus();
            if (status) {
                QCOMPARE(int(*status), 0x11); // beep on, output off, constant voltage
                ++statuses;
            }
        }
        QVERIFY(statuses > 0);
    }

    // A slow unit (a 3 A member whose replies start 80 to 120 ms after the
    // request): its identity is read whole and names it, so nothing above its
    // 3 A goes out; its status and readings are its own.
    void slowUnit_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("80 ms") << 80;
        QTest::newRow("100 ms") << 100;
        QTest::newRow("120 ms") << 120;
    }

    void slowUnit()
    {
        QFETCH(int, latencyMs);
        EmulatorOptions options = family::optionsFor(QStringLiteral("72-2535"));
        options.pacing = true;
        options.replyDelayMs = latencyMs;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QVERIFY(link.Identify());
        QCOMPARE(modelText(link.Unit()), QStringLiteral("Tenma 72-2535: 30 V, 3 A"));
        QCOMPARE(setLimitsNow(link).amps, 3.0);
        QCOMPARE(link.ReadStatus(), std::optional<unsigned char>(0x51));
        QCOMPARE(link.ReadVoltage(), std::optional<double>(5.0));
        QCOMPARE(link.ReadCurrent(), std::optional<double>(0.5));
        QVERIFY(link.SetCurrent(0.5));
        supply.emulator.clearTranscript();
        QVERIFY(!link.SetCurrent(4.0));
        QCOMPARE(supply.received(), QByteArray());
    }

    // The identity ends when the line falls quiet, at any length; one that is
    // cut by its bound names no model, and a unit not yet known gets nothing
    // above the family's lowest ratings.
    void identityEndsInQuiet_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::newRow("16 characters") << "KORADKA3005PV2.0";
        QTest::newRow("30 characters") << "KORAD KA3005P V5.5 SN:00000001";
    }

    void identityEndsInQuiet()
    {
        QFETCH(QString, identity);
        EmulatorOptions options;
        options.identity = identity.toStdString();
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(link.Identify());
        // The request, the reply and the quiet that ends it, with room.
        const double wireMs = (5 + identity.size()) * SupplyEmulator::byteTimeMs;
        QVERIFY2(clock.elapsed() < wireMs + 10 + 25, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(link.Unit().identity, identity);
        QCOMPARE(modelText(link.Unit()), QStringLiteral("Korad KA3005P: 30 V, 5 A"));
    }

    void unknownUnitGetsTheLowestRatings()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(!link.Identify());
        QCOMPARE(link.RatedAmps(), cautiousAmps);
        QCOMPARE(setLimitsNow(link).amps, cautiousAmps);
        supply.emulator.clearTranscript();
        QVERIFY(!link.SetCurrent(3.5));
        QVERIFY(!link.SetVoltage(30.5));
        QCOMPARE(supply.received(), QByteArray());

        // Once it answers, the next answered exchange asks for the identity
        // again, which then names it.
        supply.emulator.setOptions(family::optionsFor(QStringLiteral("KD6005P")));
        QTest::qWait(2100);
        QVERIFY(link.ReadStatus());
        QVERIFY(link.Identified());
        QCOMPARE(setLimitsNow(link).volts, 60.0);
    }

    // The dialect comes only from an identity that ends in LF: a classic
    // unit's late answer to the bare request is not a unit of the LF dialect,
    // and an LF unit that answers 30 ms late is still found.
    void dialectFromTheIdentity_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<bool>("lineDialect");
        QTest::newRow("classic, 160 ms late") << "KA3005P" << 160 << false;
        QTest::newRow("LF unit, 30 ms late") << "LABPS3005DN" << 30 << true;
        QTest::newRow("LF unit, 120 ms late") << "KA3005PS" << 120 << true;
    }

    void dialectFromTheIdentity()
    {
        QFETCH(QString, model);
        QFETCH(int, latencyMs);
        QFETCH(bool, lineDialect);
        EmulatorOptions options = family::optionsFor(model);
        options.pacing = true;
        options.replyDelayMs = latencyMs;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QVERIFY(link.Identify());
        QCOMPARE(link.LineDialect(), lineDialect);
        QCOMPARE(link.Unit().identity, QString::fromStdString(options.identity));
        QCOMPARE(link.ReadVoltage(), std::optional<double>(5.0));
    }

    // A unit that ignores a command coming within 50 ms of the last: the
    // first command after the identity, and every set and switch, wait for
    // that quiet.
    void commandsAreSpacedFromTheLast()
    {
        EmulatorOptions options;
        options.minCommandGapMs = 45; // 50 ms, less what the emulator may stamp late on a busy machine
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());
        QVERIFY(link.SwitchConfirmed(SupplySwitch::Output, true));
        QVERIFY(link.SetVoltage(6.0));
        QVERIFY(link.SwitchConfirmed(SupplySwitch::Beep, false));
        QVERIFY(link.SwitchConfirmed(SupplySwitch::Output, false));
        for (const TranscriptEntry &entry : supply.emulator.transcript())
            QVERIFY2(entry.acted, entry.command.c_str());
    }

    // A session that ends while its reply is still coming in: the next one
    // lets it finish before its first request, and reads its own status.
    void openLetsAnEarlierReplyFinish()
    {
        EmulatorOptions options; // paced like the real line
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        {
            SerialHandler earlier;
            QVERIFY(earlier.OpenPort(1));
            earlier.SendCommand(QString::fromLatin1(request::Identity));
            QTest::qWait(10); // the 30-byte identity takes 31 ms to come
        }
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QCOMPARE(link.ReadStatus(), std::optional<unsigned char>(0x11));
    }

    // A line one reply out of step (a request whose reply nobody read, on a
    // unit that takes 120 ms to answer): every reading gives none until the
    // link has let the stray reply come and go, then its own values again;
    // never the reply of the request before.
    void lineOutOfStepComesBack()
    {
        EmulatorOptions options; // paced like the real line
        options.replyDelayMs = 120;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QVERIFY(link.Identify());
        link.SendCommand(QString::fromLatin1(request::Voltage)); // its reply is left on the way

        QVector<bool> present;
        for (int i = 0; i < 12; ++i) {
            const std::optional<double> volts = link.ReadVoltage();
            const std::optional<double> amps = link.ReadCurrent();
            QVERIFY2(!volts || *volts == 5.0, qPrintable(QString::number(*volts)));
            QVERIFY2(!amps || *amps == 0.5, qPrintable(QString::number(*amps)));
            present << (volts && amps);
        }
        QVERIFY2(present.mid(6) == QVector<bool>(6, true), "the line did not come back in step");
    }

    // Bytes in place of the identity: a status byte the unit sent late (a
    // letter while its output is on, a control byte while it is off) or a
    // late number. None of it is an identity: the link asks once more and
    // ends with the real model and its 3 A, and 4 A never reaches the wire.
    void strayBytesAreNoIdentity_data()
    {
        QTest::addColumn<QString>("late");
        QTest::addColumn<bool>("outputOn");
        QTest::newRow("status, output on") << "STATUS?" << true;
        QTest::newRow("status, output off") << "STATUS?" << false;
        QTest::newRow("a late number") << "VOUT1?" << true;
        QTest::newRow("a late set value") << "ISET1?" << false;
    }

    void strayBytesAreNoIdentity()
    {
        QFETCH(QString, late);
        QFETCH(bool, outputOn);
        EmulatorOptions options = family::optionsFor(QStringLiteral("72-2535"));
        options.replyDelayMs = 100;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        SupplyState state = fiveVoltsIntoTenOhms();
        state.outputOn = outputOn;
        supply.emulator.setState(state);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        // The request's reply lands inside the identity's wait, well before
        // the identity itself.
        link.SendCommand(late);
        QTest::qWait(40);
        QVERIFY(link.Identify());
        QCOMPARE(modelText(link.Unit()), QStringLiteral("Tenma 72-2535: 30 V, 3 A"));
        QCOMPARE(setLimitsNow(link).amps, 3.0);
        QVERIFY(!link.SetCurrent(4.0));
        QVERIFY(!supply.received().contains("ISET1:4"));
    }

    // A late reply that lands just after the quiet the link leaves after a
    // miss, and ends before the next reply of its form begins: it must not
    // pass for that reply, though its form is right. Two requests of one
    // form with different values show it.
    void lateReplyOfTheSameFormFallsOut()
    {
        EmulatedSupply supply;
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms())); // 0.5 A
        QVERIFY(link.Identify());
        QCOMPARE(link.ReadCurrent(), std::optional<double>(0.5));

        EmulatorOptions late = EmulatedSupply::fastOptions();
        late.lateReplyEvery = 1;
        // Past the 200 ms wait and the 50 ms of quiet, inside the short wait
        // of the next request to a supply that missed its last.
        late.lateReplyMs = 260;
        supply.emulator.setOptions(late);
        QCOMPARE(link.ReadCurrent(), std::nullopt);
        EmulatorOptions after = EmulatedSupply::fastOptions();
        after.replyDelayMs = 30; // the next reply starts well after the late one
        supply.emulator.setOptions(after);
        SupplyState twice = fiveVoltsIntoTenOhms();
        twice.setVoltage = 10.0; // 1 A
        supply.emulator.setState(twice);

        const std::optional<double> next = link.ReadCurrent();
        QVERIFY2(!next || *next == 1.0, qPrintable(QString::number(*next)));
        QCOMPARE(link.ReadCurrent(), std::optional<double>(1.0));
    }

    // A number's reply with a pause inside it is read to its length, not
    // ended by the pause.
    void pauseInsideAReply_data()
    {
        QTest::addColumn<bool>("noLeadingZero");
        QTest::newRow("full numbers") << false;
        QTest::newRow("no leading zero") << true;
    }

    void pauseInsideAReply()
    {
        QFETCH(bool, noLeadingZero);
        EmulatorOptions options; // paced like the real line
        options.noLeadingZero = noLeadingZero;
        options.extraByteAfterCurrentQuery = true;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QVERIFY(link.Identify());
        options.stallInReplyMs = 15;
        supply.emulator.setOptions(options);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(link.ReadVoltage(), std::optional<double>(5.0));
            QCOMPARE(link.ReadCurrent(), std::optional<double>(0.5));
        }
        QVERIFY(link.SetCurrent(0.75));
    }

    // A unit of the line dialect that ends its replies with CR LF.
    void lineEndCrLf()
    {
        EmulatorOptions options = family::optionsFor(QStringLiteral("KA3005PS"));
        options.crLf = true;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QVERIFY(link.Identify());
        QVERIFY(link.LineDialect());
        QCOMPARE(link.Unit().identity, QString::fromStdString(options.identity));
        QCOMPARE(link.ReadVoltage(), std::optional<double>(5.0));
        QCOMPARE(link.ReadStatus(), std::optional<unsigned char>(0x51));
        QVERIFY(link.SetVoltage(7.5));
        QVERIFY(link.SetCurrent(0.25));
        QCOMPARE(supply.emulator.state().setVoltage, 7.5);
        QCOMPARE(supply.emulator.state().setCurrent, 0.25);
    }

    // A classic unit whose replies start 250 to 300 ms after the request is
    // found through the LF request (its answer to the bare one comes in that
    // wait) and answers the LF request as well: that answer is let go by, so
    // the first reading and the first set get their own replies, and no set
    // goes out twice.
    void lateClassicUnitFoundThroughTheLineDialect_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("250 ms") << 250;
        QTest::newRow("300 ms") << 300;
    }

    void lateClassicUnitFoundThroughTheLineDialect()
    {
        QFETCH(int, latencyMs);
        EmulatorOptions options = family::optionsFor(QStringLiteral("KA3005P"));
        options.pacing = true;
        options.replyDelayMs = latencyMs;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QVERIFY(link.Identify());
        QVERIFY(!link.LineDialect());
        QCOMPARE(link.Unit().identity, QString::fromStdString(options.identity));
        supply.emulator.clearTranscript();
        QCOMPARE(link.ReadVoltage(), std::optional<double>(5.0));
        QVERIFY(link.SetVoltage(6.0));
        QCOMPARE(supply.commands().count(QStringLiteral("VSET1:06.00")), 1);
    }

    // A unit that drops a request coming within 50 ms of the last command:
    // one lost request teaches the link to pace every request, and the next
    // session on the device knows it from the start and keeps the gap after
    // the last session's last command. Nothing is lost then.
    void unitThatNeedsGaps()
    {
        EmulatorOptions options; // paced like the real line
        options.minCommandGapMs = 45;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.emulator.setState(fiveVoltsIntoTenOhms());
        {
            SerialHandler link;
            link.AskReadingsTwice(true);
            QVERIFY(link.OpenPort(1));
            QVERIFY(!link.PacesEveryRequest());
            QVERIFY(link.Identify());
            QCOMPARE(link.ReadVoltage(), std::optional<double>(5.0));
            QCOMPARE(link.ReadCurrent(), std::optional<double>(0.5));
            QVERIFY(link.PacesEveryRequest());
        }
        supply.emulator.clearTranscript();
        for (int session = 0; session < 3; ++session) {
            SerialHandler link;
            QVERIFY(link.OpenPort(1));
            QVERIFY(link.PacesEveryRequest());
            QVERIFY(link.Identify());
            QCOMPARE(link.ReadVoltage(), std::optional<double>(5.0));
            QCOMPARE(link.ReadCurrent(), std::optional<double>(0.5));
            QCOMPARE(link.ReadStatus(), std::optional<unsigned char>(0x51));
        }
        for (const TranscriptEntry &entry : supply.emulator.transcript())
            QVERIFY2(entry.acted, entry.command.c_str());
    }

    void waitForReply()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));

        // Already buffered: true without waiting.
        link.SendCommand(QStringLiteral("VOUT1?"));
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(link.WaitForReply(5, 20, 5));
        QVERIFY(clock.elapsed() < 5);
        link.GetVoltage(); // clears what was buffered

        // Nothing comes: false after about 20 x 5 ms.
        clock.restart();
        QVERIFY(!link.WaitForReply(5, 20, 5));
        QVERIFY(clock.elapsed() >= 90 && clock.elapsed() < 160);

        // The reply completes during the last wait: still a reply.
        options.replyDelayMs = 20;
        supply.emulator.setOptions(options);
        link.SendCommand(QStringLiteral("VOUT1?"));
        QVERIFY(link.WaitForReply(5, 1, 200));
    }

    void secondOpenKeepsTheFirstConnection()
    {
        EmulatedSupply supply;
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(!link.OpenPort(12));
        QCOMPARE(link.port().portName(), QStringLiteral("COM12"));
        QVERIFY(link.port().isOpen());
        QVERIFY(link.SetVoltage(7.5));
        QCOMPARE(supply.emulator.state().setVoltage, 7.5);
    }

    // An unplugged supply: no operation waits any more, the process stays idle,
    // and the port opens again once the supply is back.
    void hangUpAndReopen()
    {
        EmulatedSupply supply;
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.SetVoltage(3.3));

        supply.emulator.hangUp();
        QCOMPARE(link.GetVoltage(), 0.0);
        QTRY_VERIFY(!link.port().isOpen());

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.GetVoltage(), 0.0);
        QCOMPARE(link.GetCurrent(), 0.0);
        QVERIFY(!link.SetVoltage(5.0));
        QVERIFY(!link.SetCurrent(1.0));
        QCOMPARE(link.GetID(), QStringLiteral("Error"));
        QCOMPARE(int(link.GetStatus()), 0);
        link.SetOutput(true);
        QVERIFY2(clock.elapsed() < 20, qPrintable(QString::number(clock.elapsed())));

        const double cpuBefore = processCpuMs();
        QTest::qWait(500);
        const double cpuUsed = processCpuMs() - cpuBefore;
        QVERIFY2(cpuUsed < 50, qPrintable(QStringLiteral("%1 ms of CPU in 500 ms idle").arg(cpuUsed)));

        QVERIFY(!link.OpenPort(1)); // still unplugged
        QVERIFY(supply.emulator.plugIn());
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.SetVoltage(12.0));
        QCOMPARE(supply.emulator.state().setVoltage, 12.0);
    }
    // A supply unplugged at each point of a reading: before its request, while
    // it waits for the first byte, and inside the reply, where the rest of it
    // is read without a look for a hang-up. The reading is none, the wait
    // ends with the unplug and leaves the port closed, and the thread does
    // not spin through the rest of the wait.
    void unpluggedWhileAReplyIsAwaited_data()
    {
        QTest::addColumn<int>("unplugAfterMs"); // -1: before the request
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<int>("stallInReplyMs");
        QTest::newRow("before the request") << -1 << 0 << 0;
        QTest::newRow("waiting for the first byte") << 50 << 800 << 0;
        QTest::newRow("inside the reply") << 30 << 0 << 800;
    }

    void unpluggedWhileAReplyIsAwaited()
    {
        QFETCH(int, unplugAfterMs);
        QFETCH(int, replyDelayMs);
        QFETCH(int, stallInReplyMs);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QCOMPARE(link.GetVoltage(), 5.0);
        options.pacing = stallInReplyMs > 0; // the first byte alone, the rest after the stall
        options.replyDelayMs = replyDelayMs;
        options.stallInReplyMs = stallInReplyMs;
        supply.emulator.setOptions(options);
        if (unplugAfterMs < 0) {
            supply.emulator.hangUp();
            QTRY_VERIFY(!supply.emulator.pluggedIn());
        }

        std::thread unplug([&supply, unplugAfterMs] {
            if (unplugAfterMs < 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(unplugAfterMs));
            supply.emulator.hangUp();
        });
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuMs();
        const std::optional<double> reading = link.ReadVoltage();
        const double cpuUsed = processCpuMs() - cpuBefore;
        const qint64 took = clock.elapsed();
        unplug.join();
        QVERIFY(!reading);
        QVERIFY(!link.port().isOpen());
        QVERIFY2(took < 400, qPrintable(QStringLiteral("the reading took %1 ms").arg(took)));
        QVERIFY2(cpuUsed < 50, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms").arg(cpuUsed).arg(took)));
    }

    // Input that came while the event loop waited and that an exchange run
    // first in the same pass read: the port's late read notice finds nothing,
    // and the port stays open and keeps reading.
    void lateReadNoticeKeepsThePortOpen()
    {
        EmulatedSupply supply;
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link, fiveVoltsIntoTenOhms()));
        QCOMPARE(link.GetVoltage(), 5.0);
        for (int round = 0; round < 3; ++round) {
            link.SendCommand(QStringLiteral("VOUT1?"));
            QTest::qSleep(50); // a reply nobody waits for lies in the terminal
            std::optional<double> reading;
            QMetaObject::invokeMethod(
                &link, [&] { reading = link.ReadVoltage(); }, Qt::QueuedConnection);
            QCoreApplication::processEvents();
            QCOMPARE(reading, std::optional<double>(5.0));
            QVERIFY(link.port().isOpen());
        }
        QCOMPARE(link.GetCurrent(), 0.5);

        // A hang-up still closes it, also while nobody asks.
        supply.emulator.hangUp();
        QTRY_VERIFY(!link.port().isOpen());
    }

    // A unit the family table does not know is held to the cautious cap,
    // whatever it is rated for: a set above it and a recall send nothing. The
    // user's rating for that exact identity lifts it, never another's, and
    // the tool's rating goes to the first unlisted unit it meets, only that.
    void unlistedUnitHeldToTheCautiousCap_data()
    {
        QTest::addColumn<QString>("stated"); // "", "settings", "other identity", "next unknown"
        QTest::addColumn<double>("limitAmps");
        QTest::addColumn<bool>("recalls");
        QTest::addColumn<QString>("shown");
        const QString held = QStringLiteral("Unknown unit (KORADKA3003PV2.0): held to 30 V, 3 A");
        QTest::newRow("nobody stated it") << "" << 3.0 << false << held;
        QTest::newRow("stated in the settings")
            << "settings" << 4.0 << true << "Unknown unit (KORADKA3003PV2.0): 30 V, 4 A as stated";
        QTest::newRow("stated for another identity") << "other identity" << 3.0 << false << held;
        QTest::newRow("stated for the next unlisted unit")
            << "next unknown" << 4.0 << true << "Unknown unit (KORADKA3003PV2.0): 30 V, 4 A as stated";
    }

    void unlistedUnitHeldToTheCautiousCap()
    {
        QFETCH(QString, stated);
        QFETCH(double, limitAmps);
        QFETCH(bool, recalls);
        QFETCH(QString, shown);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.identity = "KORADKA3003PV2.0";
        options.ratedAmps = 5.0; // what the user knows and the table does not
        EmulatedSupply supply(options);
        SerialHandler link;
        if (stated == QLatin1String("settings"))
            link.SetStatedRatings({{QStringLiteral("KORADKA3003PV2.0"), StatedRating{30.0, 4.0}}});
        if (stated == QLatin1String("other identity"))
            link.SetStatedRatings({{QStringLiteral("KORADKA3003PV2.1"), StatedRating{30.0, 4.0}}});
        if (stated == QLatin1String("next unknown"))
            link.StateRatingOfNextUnknown(StatedRating{30.0, 4.0});
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());
        const SetLimits limits = setLimitsNow(link);
        QCOMPARE(limits.volts, 30.0);
        QCOMPARE(limits.amps, limitAmps);
        QCOMPARE(unitLimitsText(link.Unit(), limits), shown);

        supply.emulator.clearTranscript();
        QVERIFY(!link.SetCurrent(limitAmps + 0.001));
        QVERIFY(!link.SetVoltage(30.01));
        QCOMPARE(link.RecallMemory(1), recalls);
        QCOMPARE(supply.received(), recalls ? QByteArray("RCL1") : QByteArray());
        QVERIFY(link.SetCurrent(limitAmps));
        QCOMPARE(supply.emulator.state().setCurrent, limitAmps);

        // Another unlisted unit behind the same port gets nothing the first
        // one was granted.
        supply.emulator.hangUp();
        QTRY_VERIFY((link.ReadStatus(), !link.port().isOpen()));
        EmulatorOptions other = options;
        other.identity = "ACME PSU 2.0";
        supply.emulator.setOptions(other);
        QVERIFY(supply.emulator.plugIn());
        QVERIFY(link.ReopenLink());
        QVERIFY(link.Identify());
        QCOMPARE(setLimitsNow(link).amps, cautiousAmps);
    }

    // A unit that pauses at the same place inside its identity is read whole
    // when the identity it gave names no model: asked once more, to a
    // longer quiet.
    void identityCutByAPause_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("10 ms") << 10;
        QTest::newRow("15 ms") << 15;
        QTest::newRow("40 ms") << 40;
    }

    void identityCutByAPause()
    {
        QFETCH(int, pauseMs);
        EmulatorOptions options = family::optionsFor(QStringLiteral("72-2535"));
        options.pacing = true;
        options.identityPauseAt = 8; // "TENMA 72" | "-2535 V2.1"
        options.identityPauseMs = pauseMs;
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());
        QCOMPARE(link.Unit().identity, QStringLiteral("TENMA 72-2535 V2.1"));
        QCOMPARE(unitLimitsText(link.Unit(), setLimitsNow(link)), QStringLiteral("Tenma 72-2535: 30 V, 3 A"));
        // And the line is in step after it.
        QCOMPARE(link.ReadStatus().has_value(), true);
        QVERIFY(link.SetVoltage(12.0));
    }

    // A unit silent for a second of requests may come back as another: it is
    // unidentified meanwhile, held to the cautious cap, and asked for its
    // identity before the next set. A 60 V, 5 A unit that comes back as a
    // 30 V, 3 A one never gets 45 V or 4.5 A.
    void powerCycledIntoAnotherModel()
    {
        EmulatorOptions options = family::optionsFor(QStringLiteral("KD6005P"));
        options.powerCycleAfterCommands = 2; // the identity and one status
        options.powerCycleSilentMs = 2500;
        options.powerCycleInto = "72-2535";
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());
        QCOMPARE(setLimitsNow(link).volts, 60.0);
        QVERIFY(link.ReadStatus());

        // The unit is off: a second of polls without an answer.
        QElapsedTimer clock;
        clock.start();
        while (link.Identified() && clock.elapsed() < 1400) {
            QVERIFY(!link.ReadVoltage());
            QTest::qWait(100);
        }
        QVERIFY(!link.Identified());
        QVERIFY(clock.elapsed() >= 1000);
        const SetLimits held = setLimitsNow(link);
        QVERIFY(held.cautious);
        QCOMPARE(held.volts, cautiousVolts);
        QVERIFY(!link.SetVoltage(45.0));
        QVERIFY(!link.SetCurrent(4.5));
        QVERIFY(!link.RecallMemory(1));

        // Back as another unit: the first exchange it answers brings its
        // identity, and its rating holds.
        QTRY_VERIFY_WITH_TIMEOUT((link.ReadStatus(), link.Identified()), 4000);
        QCOMPARE(link.Unit().name, QStringLiteral("72-2535"));
        QVERIFY(!link.SetVoltage(45.0));
        QVERIFY(!link.SetCurrent(4.5));
        QVERIFY(link.SetVoltage(12.0));
        for (const TranscriptEntry &entry : supply.emulator.transcript()) {
            QVERIFY2(entry.command != "VSET1:45.00" && entry.command != "ISET1:4.500", entry.command.c_str());
        }
    }

    // A unit that asks for a set before it is heard again gets its identity
    // asked first; one that dropped a single request stays what it was.
    void lostUnitAskedBeforeTheNextSet()
    {
        EmulatorOptions options = family::optionsFor(QStringLiteral("KD6005P"));
        EmulatedSupply supply(options);
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());

        // One request dropped: nothing is forgotten.
        EmulatorOptions silent = options;
        silent.silent = true;
        supply.emulator.setOptions(silent);
        QVERIFY(!link.ReadVoltage());
        supply.emulator.setOptions(options);
        QVERIFY(link.ReadVoltage());
        QVERIFY(link.Identified());

        // Silent for a second of requests, then back as a 30 V unit: the set
        // that comes first asks for the identity before it goes.
        supply.emulator.setOptions(silent);
        for (int i = 0; i < 12 && link.Identified(); ++i) {
            link.ReadStatus();
            QTest::qWait(100);
        }
        QVERIFY(!link.Identified());
        supply.emulator.setOptions(family::optionsFor(QStringLiteral("72-2550")));
        supply.emulator.clearTranscript();
        QVERIFY(link.SetVoltage(45.0));
        QCOMPARE(supply.commands().first(), QStringLiteral("*IDN?"));
        QCOMPARE(link.Unit().name, QStringLiteral("72-2550"));
        // The same for a 30 V unit, which is never sent 45 V.
        supply.emulator.setOptions(silent);
        for (int i = 0; i < 12 && link.Identified(); ++i) {
            link.ReadStatus();
            QTest::qWait(100);
        }
        supply.emulator.setOptions(family::optionsFor(QStringLiteral("72-2535")));
        supply.emulator.clearTranscript();
        QVERIFY(!link.SetVoltage(45.0));
        QCOMPARE(supply.commands(), QStringList{"*IDN?"});
    }

    // What was learnt of a unit goes with it: a port opened again onto
    // another model holds it to the cautious cap until it tells its identity,
    // and then to its own rating.
    void reopenedOntoAnotherModel()
    {
        EmulatedSupply supply(family::optionsFor(QStringLiteral("KD6005P")));
        SerialHandler link;
        QVERIFY(plugInAndOpen(supply, link));
        QVERIFY(link.Identify());
        QVERIFY(link.SetVoltage(45.0));

        supply.emulator.hangUp();
        QTRY_VERIFY((link.ReadStatus(), !link.port().isOpen()));
        supply.emulator.setOptions(family::optionsFor(QStringLiteral("72-2535")));
        QVERIFY(supply.emulator.plugIn());
        QVERIFY(link.ReopenLink());
        QVERIFY(!link.Identified());
        QVERIFY(setLimitsNow(link).cautious);
        supply.emulator.clearTranscript();
        QVERIFY(!link.SetVoltage(45.0));
        QVERIFY(!link.SetCurrent(4.5));
        QCOMPARE(supply.received(), QByteArray());
        QVERIFY(link.Identify());
        QCOMPARE(link.Unit().name, QStringLiteral("72-2535"));
        QVERIFY(!link.SetVoltage(45.0));
        QVERIFY(!link.SetCurrent(4.5));
        QCOMPARE(supply.commands(), QStringList{"*IDN?"});
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(SerialHandlerTest)
#include "tst_serialhandler.moc"
