// The instrument server's language against a recording instrument: lines in,
// response lines and calls out, and the errors they leave in the queue.

#include "core/remote/scpierrorqueue.h"
#include "core/remote/scpiinstrument.h"
#include "core/remote/scpiparser.h"
#include "core/remote/scpitext.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QTest>
#include <QtNumeric>

namespace {

// Records every call that would reach the supply; answers fixed readings, or
// none when silent.
class RecordingInstrument : public ScpiInstrument
{
public:
    QStringList calls;
    bool locked = false;
    bool silent = false;
    // No unit of the family identified: no recall.
    bool noRecall = false;
    // Readings that are not numbers, as a broken owner could hand on.
    bool garbled = false;

    bool setsLocked() override { return locked; }
    double voltageLimit() override { return 30.0; }
    double currentLimit() override { return 3.1; }
    bool recallAllowed() override { return !noRecall; }

    bool setVoltage(double volts) override { return record(QStringLiteral("setVoltage %1").arg(volts)); }
    bool setCurrent(double amps) override { return record(QStringLiteral("setCurrent %1").arg(amps)); }
    bool setSwitch(SupplySwitch which, bool on) override
    {
        static const char *const names[] = {"output", "ovp", "ocp", "beep"};
        return record(QStringLiteral("%1 %2").arg(names[int(which)]).arg(on ? "on" : "off"));
    }
    bool saveMemory(int number) override { return record(QStringLiteral("save %1").arg(number)); }
    bool recallMemory(int number) override { return record(QStringLiteral("recall %1").arg(number)); }
    bool reset() override { return record(QStringLiteral("reset")); }
    bool selfTest() override { return record(QStringLiteral("selfTest")); }

    std::optional<double> voltageSetting() override { return reading("voltageSetting", 4.2); }
    std::optional<double> currentSetting() override { return reading("currentSetting", 1.5); }
    std::optional<double> measuredVoltage() override { return reading("measuredVoltage", 12.0); }
    std::optional<double> measuredCurrent() override { return reading("measuredCurrent", 0.25); }
    std::optional<double> measuredPower() override { return reading("measuredPower", 3.0); }
    std::optional<unsigned char> status() override
    {
        record(QStringLiteral("status"));
        return silent ? std::nullopt : std::optional<unsigned char>(0x51);
    }
    std::optional<QString> model() override
    {
        record(QStringLiteral("model"));
        return silent ? std::nullopt : std::optional<QString>(QStringLiteral("KD3005P"));
    }
    // With a quote and a control byte, which a string response must carry
    // without breaking its line.
    std::optional<QString> supplyIdentity() override
    {
        record(QStringLiteral("supplyIdentity"));
        return silent ? std::nullopt : std::optional<QString>(QStringLiteral("KORAD KD3005P \"V2.0\"\x01"));
    }

private:
    bool record(const QString &call)
    {
        calls << call;
        return !silent;
    }
    std::optional<double> reading(const char *name, double value)
    {
        record(QString::fromLatin1(name));
        if (silent)
            return std::nullopt;
        return garbled ? qQNaN() : value;
    }
};

QString nan()
{
    return QStringLiteral("9.91E37");
}

} // namespace

class ScpiTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("fixture"); // "", "locked", "silent", "garbled" or "no recall"
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("responses");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<int>>("errors");
        using L = QStringList;
        using E = QList<int>;
        auto row = [](const char *name, const QString &fixture, const L &lines, const L &responses, const L &calls,
                      const E &errors) { QTest::newRow(name) << fixture << lines << responses << calls << errors; };

        // Long and short forms, optional nodes, any case.
        row("short", "", {"VOLT 5"}, {}, {"setVoltage 5"}, {});
        row("long", "", {"SOURce:VOLTage:LEVel:IMMediate:AMPLitude 5"}, {}, {"setVoltage 5"}, {});
        row("lower case", "", {"sour:volt:lev:imm:ampl 5"}, {}, {"setVoltage 5"}, {});
        row("mixed case, inner optional node left out", "", {"Volt:Ampl 5"}, {}, {"setVoltage 5"}, {});
        row("long form upper case", "", {"VOLTAGE 5"}, {}, {"setVoltage 5"}, {});
        row("neither form", "", {"VOLTA 5"}, {}, {}, {-113});
        row("voltage query", "", {"VOLT?"}, {"4.20"}, {"voltageSetting"}, {});
        row("current", "", {"CURR 0.5"}, {}, {"setCurrent 0.5"}, {});
        row("current query", "", {"SOUR:CURR:LEV?"}, {"1.500"}, {"currentSetting"}, {});
        row("measure voltage", "", {"MEAS:VOLT?"}, {"12.00"}, {"measuredVoltage"}, {});
        row("measure voltage long", "", {"MEASure:SCALar:VOLTage:DC?"}, {"12.00"}, {"measuredVoltage"}, {});
        row("measure current", "", {"meas:curr:dc?"}, {"0.250"}, {"measuredCurrent"}, {});
        row("measure power", "", {"MEAS:POW?"}, {"3.000"}, {"measuredPower"}, {});
        row("measure has no set form", "", {"MEAS:VOLT 5"}, {}, {}, {-113});
        row("output on", "", {"OUTP ON"}, {}, {"output on"}, {});
        row("output off", "", {"OUTPut:STATe off"}, {}, {"output off"}, {});
        row("output 1", "", {"outp 1"}, {}, {"output on"}, {});
        row("output query", "", {"OUTP?"}, {"1"}, {"status"}, {});
        row("over-voltage protection", "", {"VOLT:PROT:STAT ON"}, {}, {"ovp on"}, {});
        row("over-current protection", "", {"SOUR:CURR:PROT:STAT 0"}, {}, {"ocp off"}, {});
        row("beeper", "", {"SYST:BEEP:STAT OFF"}, {}, {"beep off"}, {});
        row("identity", "", {"*IDN?"}, {"Voltiqon,KD3005P,0,1.0"}, {"model"}, {});
        row("identity of a silent supply", "silent", {"*idn?"}, {"Voltiqon,Unknown,0,1.0"}, {"model"}, {});
        row("supply identity", "", {"SYST:SUPP:IDEN?"}, {"\"KORAD KD3005P \"\"V2.0\"\"\""}, {"supplyIdentity"}, {});
        row("supply identity long form", "", {"SYSTem:SUPPly:IDENtity?"}, {"\"KORAD KD3005P \"\"V2.0\"\"\""},
            {"supplyIdentity"}, {});
        row("supply identity of a silent supply", "silent", {"SYST:SUPP:IDEN?"}, {nan()}, {"supplyIdentity"}, {-240});
        row("reset", "", {"*RST"}, {}, {"reset"}, {});
        row("operation complete", "", {"*OPC?"}, {"1"}, {}, {});
        row("self-test", "", {"*TST?"}, {"0"}, {"selfTest"}, {});
        row("self-test of a silent supply", "silent", {"*TST?"}, {"1"}, {"selfTest"}, {-240});
        row("save", "", {"*SAV 3"}, {}, {"save 3"}, {});
        row("recall", "", {"*rcl 5"}, {}, {"recall 5"}, {});
        row("version", "", {"SYST:VERS?"}, {"1999.0"}, {}, {});
        row("no error", "", {"SYSTem:ERRor:NEXT?"}, {"0,\"No error\""}, {}, {});
        row("error popped", "", {"FOO", "SYST:ERR?", "SYST:ERR?"}, {"-113,\"Undefined header\"", "0,\"No error\""}, {},
            {});
        row("event status read and cleared", "", {"FOO", "*ESR?", "*ESR?"}, {"32", "0"}, {}, {-113});
        row("execution error event", "", {"VOLT 99", "*ESR?"}, {"16"}, {}, {-222});
        row("status byte: error waiting", "", {"*STB?", "FOO", "*STB?"}, {"0", "4"}, {}, {-113});
        row("clear status", "", {"FOO", "*CLS", "*ESR?"}, {"0"}, {}, {});
        row("CR before LF", "", {"VOLT 5\r"}, {}, {"setVoltage 5"}, {});

        // Several commands on a line, and their path.
        row("path continues", "", {"SOUR:VOLT 5;CURR 1"}, {}, {"setVoltage 5", "setCurrent 1"}, {});
        row("queries joined", "", {"MEAS:VOLT?;CURR?;POW?"}, {"12.00;0.250;3.000"},
            {"measuredVoltage", "measuredCurrent", "measuredPower"}, {});
        row("common command keeps the path", "", {"MEAS:VOLT?;*OPC?;CURR?"}, {"12.00;1;0.250"},
            {"measuredVoltage", "measuredCurrent"}, {});
        row("leading colon starts at the root", "", {"MEAS:VOLT?;:VOLT 5"}, {"12.00"},
            {"measuredVoltage", "setVoltage 5"}, {});
        row("without it the path holds", "", {"MEAS:VOLT?;VOLT 5"}, {"12.00"}, {"measuredVoltage"}, {-113});
        row("path of a deep node", "", {"VOLT:PROT:STAT ON;STAT OFF"}, {}, {"ovp on", "ovp off"}, {});
        row("path reset at each line", "", {"MEAS:VOLT?", "VOLT 5"}, {"12.00"}, {"measuredVoltage", "setVoltage 5"},
            {});
        row("trailing semicolon", "", {"VOLT 5;"}, {}, {"setVoltage 5"}, {});

        // Numbers and suffixes.
        row("5.0", "", {"VOLT 5.0"}, {}, {"setVoltage 5"}, {});
        row(".5", "", {"VOLT .5"}, {}, {"setVoltage 0.5"}, {});
        row("5E-1", "", {"VOLT 5E-1"}, {}, {"setVoltage 0.5"}, {});
        row("5.", "", {"VOLT 5."}, {}, {"setVoltage 5"}, {});
        row("+5", "", {"VOLT +5"}, {}, {"setVoltage 5"}, {});
        row("V", "", {"VOLT 5V"}, {}, {"setVoltage 5"}, {});
        row("blank V", "", {"VOLT 5 v"}, {}, {"setVoltage 5"}, {});
        row("mV", "", {"VOLT 500mV"}, {}, {"setVoltage 0.5"}, {});
        row("blank MV", "", {"VOLT 30000 MV"}, {}, {"setVoltage 30"}, {});
        row("A", "", {"CURR 0.25 a"}, {}, {"setCurrent 0.25"}, {});
        row("mA", "", {"CURR 250MA"}, {}, {"setCurrent 0.25"}, {});
        row("suffix of another unit", "", {"VOLT 5A"}, {}, {}, {-104});
        row("watts for a current", "", {"CURR 1W"}, {}, {}, {-104});
        row("two blanks before the suffix", "", {"VOLT 5  V"}, {}, {}, {-104});
        row("MAX is the limit now", "", {"VOLT MAX"}, {}, {"setVoltage 30"}, {});
        row("current MAXimum", "", {"curr maximum"}, {}, {"setCurrent 3.1"}, {});
        row("MIN", "", {"VOLT MIN"}, {}, {"setVoltage 0"}, {});
        row("DEF", "", {"CURR def"}, {}, {"setCurrent 0"}, {});

        // The supply's own commands, to the same checked calls.
        row("VSET1", "", {"VSET1:5.00"}, {}, {"setVoltage 5"}, {});
        row("ISET1", "", {"ISET1:0.5"}, {}, {"setCurrent 0.5"}, {});
        row("VSET1?", "", {"VSET1?"}, {"4.20"}, {"voltageSetting"}, {});
        row("ISET1?", "", {"ISET1?"}, {"1.500"}, {"currentSetting"}, {});
        row("VOUT1?", "", {"VOUT1?"}, {"12.00"}, {"measuredVoltage"}, {});
        row("IOUT1?", "", {"IOUT1?"}, {"0.250"}, {"measuredCurrent"}, {});
        row("STATUS?", "", {"STATUS?"}, {"81"}, {"status"}, {});
        row("OUT1 OUT0", "", {"OUT1", "OUT0"}, {}, {"output on", "output off"}, {});
        row("OVP OCP BEEP", "", {"OVP1;OCP0;BEEP1"}, {}, {"ovp on", "ocp off", "beep on"}, {});
        row("SAV RCL", "", {"SAV1", "RCL2"}, {}, {"save 1", "recall 2"}, {});
        // A memory may hold more than a unit of unknown rating takes.
        row("RCL while no unit is identified", "no recall", {"RCL2", "*RCL 3", "SAV1"}, {}, {"save 1"}, {-222, -222});
        row("the limits asked", "", {"VOLT? MAX", "CURR? MAX", "CURR? MIN", "VOLT? DEF"},
            {"30.00", "3.100", "0.000", nan()}, {}, {-100});
        row("VSET1 above the limit", "", {"VSET1:99"}, {}, {}, {-222});
        row("VSET1 while locked", "locked", {"VSET1:5"}, {}, {}, {-221});
        row("ISET1 without value", "", {"ISET1:"}, {}, {}, {-109});
        row("SAV6", "", {"SAV6"}, {}, {}, {-222});
        row("exact spelling only", "", {"out1"}, {}, {}, {-113});

        // Each error.
        row("-100 parameter where none goes", "", {"*RST 1"}, {}, {}, {-100});
        row("-100 query with a parameter", "", {"VOLT? 5"}, {nan()}, {}, {-100});
        row("-102 bad header", "", {"VOLT$ 5"}, {}, {}, {-102});
        row("-102 empty node", "", {"VOLT::LEV 5"}, {}, {}, {-102});
        row("-102 control byte", "", {"VOLT\x01 5"}, {}, {}, {-102});
        row("-102 DEL byte", "", {"VOLT 5\x7f"}, {}, {}, {-102});
        row("-102 tab", "", {"VOLT\t5"}, {}, {}, {-102});
        row("-102 high byte", "", {QString::fromLatin1("VOLT 5\xb5")}, {}, {}, {-102});
        row("-102 still answers its query", "", {"VOLT 5;MEAS:VOLT?\x1b"}, {nan()}, {}, {-102});
        row("-104 boolean", "", {"OUTP 2"}, {}, {}, {-104});
        row("-104 number", "", {"VOLT five"}, {}, {}, {-104});
        row("-104 memory", "", {"*SAV x"}, {}, {}, {-104});
        row("-109 number", "", {"VOLT"}, {}, {}, {-109});
        row("-109 boolean", "", {"OUTP"}, {}, {}, {-109});
        row("-109 memory", "", {"*SAV"}, {}, {}, {-109});
        row("-113", "", {"FOO"}, {}, {}, {-113});
        row("-113 query", "", {"FOO?"}, {nan()}, {}, {-113});
        row("-113 common command without its star", "", {"IDN?"}, {nan()}, {}, {-113});
        row("-113 no query form", "", {"SYST:BEEP:STAT?"}, {nan()}, {}, {-113});
        row("-102 malformed query still answered", "", {"VOLT?X"}, {nan()}, {}, {-102});
        row("-221 voltage locked", "locked", {"VOLT 5"}, {}, {}, {-221});
        row("-221 output locked", "locked", {"OUTP ON"}, {}, {}, {-221});
        row("-221 reset locked", "locked", {"*RST"}, {}, {}, {-221});
        row("queries while locked", "locked", {"VOLT?"}, {"4.20"}, {"voltageSetting"}, {});
        row("-222 above the limit", "", {"VOLT 30.01"}, {}, {}, {-222});
        row("-222 current above the limit", "", {"CURR 3.2"}, {}, {}, {-222});
        row("-222 below 0", "", {"VOLT -1"}, {}, {}, {-222});
        row("-222 negative zero point one", "", {"CURR -0.001"}, {}, {}, {-222});
        row("-222 too large for a double", "", {"VOLT 1E999"}, {}, {}, {-222});
        row("-222 memory 0", "", {"*SAV 0"}, {}, {}, {-222});
        row("-222 memory 6", "", {"*RCL 6"}, {}, {}, {-222});
        row("-240 set", "silent", {"VOLT 5"}, {}, {"setVoltage 5"}, {-240});
        row("-240 query", "silent", {"MEAS:VOLT?"}, {nan()}, {"measuredVoltage"}, {-240});
        row("-240 reading not a number", "garbled", {"MEAS:CURR?"}, {nan()}, {"measuredCurrent"}, {-240});
        row("-240 output state", "silent", {"OUTP?"}, {nan()}, {"status"}, {-240});

        // After an error nothing more on the line is called; each query
        // still gets its answer.
        row("stop after an error", "", {"VOLT 99;OUTP ON"}, {}, {}, {-222});
        row("queries after an error", "", {"FOO;MEAS:VOLT?;MEAS:CURR?"}, {nan() + ";" + nan()}, {}, {-113});
        row("calls before an error stand", "", {"OUTP ON;VOLT 99"}, {}, {"output on"}, {-222});

        // The line length: at the limit it is handled, above refused whole.
        const QString atLimit = QStringLiteral("VOLT 5").leftJustified(ScpiParser::MaxLineLength, ' ');
        row("line at the limit", "", {atLimit}, {}, {"setVoltage 5"}, {});
        row("line above the limit", "", {atLimit + ' '}, {}, {}, {-223});
        row("query in a line above the limit", "", {"MEAS:VOLT?;" + atLimit}, {nan()}, {}, {-223});
    }

    void lines()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, responses);
        QFETCH(QStringList, calls);
        QFETCH(QList<int>, errors);

        RecordingInstrument instrument;
        instrument.locked = fixture == QLatin1String("locked");
        instrument.silent = fixture == QLatin1String("silent");
        instrument.garbled = fixture == QLatin1String("garbled");
        instrument.noRecall = fixture == QLatin1String("no recall");
        ScpiParser parser(instrument, QStringLiteral("1.0"));
        QStringList responded;
        for (const QString &line : lines) {
            for (const QByteArray &response : parser.handleLine(line.toLatin1()))
                responded << QString::fromLatin1(response);
        }
        QCOMPARE(responded, responses);
        QCOMPARE(instrument.calls, calls);
        QList<int> queued;
        while (!parser.errors().isEmpty())
            queued << parser.errors().pop();
        QCOMPARE(queued, errors);
    }

    // At the limit every error is kept; one more turns the newest into the
    // overflow, and the client reads what it has, then no error.
    void errorQueueLimit_data()
    {
        QTest::addColumn<int>("errorCount");
        QTest::addColumn<QStringList>("read");
        const QString undefined = QStringLiteral("-113,\"Undefined header\"");
        QStringList full;
        for (int i = 0; i < ScpiErrorQueue::MaxEntries; ++i)
            full << undefined;
        QStringList overflowed = full;
        overflowed.last() = QStringLiteral("-350,\"Queue overflow\"");
        QTest::newRow("at the limit") << ScpiErrorQueue::MaxEntries << full;
        QTest::newRow("one over") << ScpiErrorQueue::MaxEntries + 1 << overflowed;
        QTest::newRow("many over") << ScpiErrorQueue::MaxEntries + 10 << overflowed;
    }

    void errorQueueLimit()
    {
        QFETCH(int, errorCount);
        QFETCH(QStringList, read);
        RecordingInstrument instrument;
        ScpiParser parser(instrument, QStringLiteral("1.0"));
        for (int i = 0; i < errorCount; ++i)
            QVERIFY(parser.handleLine("FOO").isEmpty());
        QStringList responded;
        for (int i = 0; i < read.size(); ++i)
            responded << QString::fromLatin1(parser.handleLine("SYST:ERR?").value(0));
        QCOMPARE(responded, read);
        QCOMPARE(parser.handleLine("SYST:ERR?"), QList<QByteArray>{"0,\"No error\""});
    }

    // How a client reads the responses back: a number only as one decimal
    // number, never the value that stands for none; a string only whole.
    void responses_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("number"); // "" for none
        QTest::addColumn<QString>("string"); // "-" for none
        QTest::addColumn<int>("errorCode");  // 1 for none
        QTest::newRow("volts") << QByteArray("12.00") << "12"
                               << "-" << 1;
        QTest::newRow("no number") << scpiNotANumber() << ""
                                   << "-" << 1;
        QTest::newRow("negative no number") << QByteArray("-9.91E37") << ""
                                            << "-" << 1;
        QTest::newRow("word") << QByteArray("ON") << ""
                              << "-" << 1;
        QTest::newRow("empty") << QByteArray() << ""
                               << "-" << 1;
        QTest::newRow("blank inside") << QByteArray("1 2") << ""
                                      << "-" << 1;
        QTest::newRow("string") << QByteArray("\"KORAD\"") << ""
                                << "KORAD" << 1;
        QTest::newRow("doubled quote") << QByteArray("\"A \"\"B\"\"\"") << ""
                                       << "A \"B\"" << 1;
        QTest::newRow("single quote inside") << QByteArray("\"A\"B\"") << ""
                                             << "-" << 1;
        QTest::newRow("unclosed") << QByteArray("\"A") << ""
                                  << "-" << 1;
        QTest::newRow("error entry") << QByteArray("-222,\"Data out of range\"") << ""
                                     << "-" << -222;
        QTest::newRow("no error") << QByteArray("0,\"No error\"") << ""
                                  << "-" << 0;
    }

    void responses()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, number);
        QFETCH(QString, string);
        QFETCH(int, errorCode);
        const std::optional<double> value = scpiNumberOf(response);
        QCOMPARE(value.has_value(), !number.isEmpty());
        if (value)
            QCOMPARE(*value, number.toDouble());
        const std::optional<QByteArray> text = scpiStringOf(response);
        QCOMPARE(text.has_value(), string != QLatin1String("-"));
        if (text)
            QCOMPARE(QString::fromLatin1(*text), string);
        QCOMPARE(scpiErrorCodeOf(response).value_or(1), errorCode);
        // What the server writes, the client reads back as it was.
        if (text)
            QCOMPARE(scpiStringOf(scpiStringText(*text)), text);
    }

    // Each client has its own errors.
    void errorsPerClient()
    {
        RecordingInstrument instrument;
        ScpiParser first(instrument, QStringLiteral("1.0"));
        ScpiParser second(instrument, QStringLiteral("1.0"));
        first.handleLine("FOO");
        QCOMPARE(second.handleLine("SYST:ERR?"), QList<QByteArray>{"0,\"No error\""});
        QCOMPARE(first.handleLine("SYST:ERR?"), QList<QByteArray>{"-113,\"Undefined header\""});
    }
};

VOLTIQON_GUILESS_TEST_MAIN(ScpiTest)
#include "tst_scpi.moc"
