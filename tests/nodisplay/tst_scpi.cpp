// The instrument server's language against a recording instrument: lines in,
// response lines and calls out, and the errors they leave in the queue.

#include "core/remote/scpicommands.h"
#include "core/remote/scpiconditions.h"
#include "core/remote/scpierrorqueue.h"
#include "core/remote/scpiinstrument.h"
#include "core/remote/scpiparser.h"
#include "core/remote/scpistatusregisters.h"
#include "core/remote/scpitext.h"
#include "core/remote/scpivalue.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QtNumeric>

namespace {

// Records every call that would reach the supply; answers fixed readings, or
// none when silent. Its status reads feed its conditions as the owner's do.
class RecordingInstrument : public ScpiInstrument
{
public:
    // Calls in the order they arrive, each as a name with its arguments. A call is listed even
    // when it fails, so a row for a silent supply still expects it here.
    QStringList calls;
    bool locked = false;
    // No answer from the supply: set calls return false and reads return nothing, but both are
    // still recorded.
    bool silent = false;
    // Handed to scpiConditionsOf with each status read. It adds 4096 to the operation condition
    // whatever the supply answers.
    bool drives = false;
    // Output on, constant voltage, beeper on.
    unsigned char statusByte = 0x51;
    // No unit of the family identified: no recall.
    bool noRecall = false;
    // Readings that are not numbers, as a broken owner could hand on.
    bool garbled = false;

    // This answer, the two limits and recallAllowed are given without a record. A command refused
    // because of them therefore shows an empty call list, which proves that nothing reached the
    // supply.
    bool setsLocked() override { return locked; }
    // The bounds that the rows lean on: 30 V is accepted and 30.01 V refused, and 3.1 A is what
    // MAX gives for a current.
    double voltageLimit() override { return 30.0; }
    double currentLimit() override { return 3.1; }
    bool recallAllowed() override { return !noRecall; }

    // The default number format of arg() drops trailing zeros, so "5.0", "+5", "5V" and "5000 mV"
    // would all be recorded as "setVoltage 5". The rows compare values this way, not spellings.
    bool setVoltage(double volts) override { return record(QStringLiteral("setVoltage %1").arg(volts)); }
    bool setCurrent(double amps) override { return record(QStringLiteral("setCurrent %1").arg(amps)); }
    bool setSwitch(SupplySwitch which, bool on) override
    {
        // Indexed by the enumerator's value, so the order must follow SupplySwitch and a new
        // switch needs a name here, or the index runs past the end.
        static const char *const names[] = {"output", "ovp", "ocp", "beep"};
        return record(QStringLiteral("%1 %2").arg(names[int(which)]).arg(on ? "on" : "off"));
    }
    bool saveMemory(int number) override { return record(QStringLiteral("save %1").arg(number)); }
    bool recallMemory(int number) override { return record(QStringLiteral("recall %1").arg(number)); }
    bool reset() override { return record(QStringLiteral("reset")); }
    bool selfTest() override { return record(QStringLiteral("selfTest")); }

    // The five readings all differ, so a response tells which one was asked: 4.20 can only be the
    // voltage setting and 12.00 only the measured voltage.
    std::optional<double> voltageSetting() override { return reading("voltageSetting", 4.2); }
    std::optional<double> currentSetting() override { return reading("currentSetting", 1.5); }
    std::optional<double> measuredVoltage() override { return reading("measuredVoltage", 12.0); }
    std::optional<double> measuredCurrent() override { return reading("measuredCurrent", 0.25); }
    std::optional<double> measuredPower() override { return reading("measuredPower", 3.0); }
    // Every status query of the parser comes through here, and this is the one place where the
    // conditions move. A changed statusByte has no effect on the registers until something asks
    // for the status.
    std::optional<unsigned char> status() override
    {
        record(QStringLiteral("status"));
        const std::optional<unsigned char> status = silent ? std::nullopt : std::optional<unsigned char>(statusByte);
        // Recorded for a silent supply too, since no answer is a condition of its own: it sets 512
        // in the questionable register, and skipping it would lose that event.
        latest.record(scpiConditionsOf(status, drives));
        return status;
    }
    // Hands out what the last status reads left, without asking the supply and without a record,
    // so it adds nothing to the calls a row expects.
    ScpiConditions::Snapshot conditions() override { return latest.snapshot(); }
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
        // The control byte stands last in the literal because a hex escape takes in all the hex
        // digits that follow it. The expected response has the quotes doubled and this byte left
        // out.
        return silent ? std::nullopt : std::optional<QString>(QStringLiteral("KORAD KD3005P \"V2.0\"\x01"));
    }

private:
    // Outlives the single status read, so a rise seen in one read can be told from a condition
    // that was there before. Several parsers on one instrument share it.
    ScpiConditions latest;

    // Returns whether the supply answered, which is also the result of the set calls. The reads
    // ignore the result and check silent themselves.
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
        // Silence is tested first, so a garbled reading is one that did arrive, yet is not a
        // number. The parser must turn it into the same answer and the same -240 as a missing one.
        return garbled ? qQNaN() : value;
    }
};

// The text a numeric query gets when there is no value to give. Queries refused with an error
// answer it too, so a client that waits for a response does not hang.
QString nan()
{
    return QStringLiteral("9.91E37");
}

// The fixtures of the status byte the recording instrument answers.
const unsigned char outputOffStatus = 0x11;            // beeper on, output off
// Bit 0 is clear, which is what makes it constant current: 0x50 is 0x40 for the output and 0x10
// for the beeper.
const unsigned char constantCurrentStatus = 0x50;      // output on, current regulated
// Comes to 0xe1. The beeper bit 0x10 is clear here, so the same fixture also serves the row that
// expects the beeper to read 0.
const unsigned char protectedStatus = 0x40 | 0xa0 | 1; // output on, OVP and OCP on, CV

// Applies one fixture name, so a row cannot combine two of them. A name that matches nothing, such
// as "", leaves the defaults with status byte 0x51.
void setUp(RecordingInstrument &instrument, const QString &fixture)
{
    instrument.locked = fixture == QLatin1String("locked");
    instrument.silent = fixture == QLatin1String("silent");
    instrument.garbled = fixture == QLatin1String("garbled");
    instrument.drives = fixture == QLatin1String("drives");
    instrument.noRecall = fixture == QLatin1String("no recall");
    if (fixture == QLatin1String("cc"))
        instrument.statusByte = constantCurrentStatus;
    else if (fixture == QLatin1String("off"))
        instrument.statusByte = outputOffStatus;
    else if (fixture == QLatin1String("protected"))
        instrument.statusByte = protectedStatus;
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the suffix _data first to fill
// its table. Each row then runs the test slot once.
class ScpiTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // All lines of a row go to one parser, so enables, events and queued errors carry over from
    // line to line, but not from row to row.
    void lines_data()
    {
        // "", "locked", "silent", "garbled", "drives", "no recall", or a status: "cc", "off", "protected".
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("lines");
        // One entry for each line that holds a query. The answers of several queries on a line are
        // joined with semicolons into a single entry, and a line without a query adds none.
        QTest::addColumn<QStringList>("responses");
        QTest::addColumn<QStringList>("calls");
        // What is still queued after the last line, oldest first. Errors that the row itself reads
        // with SYST:ERR? are gone by then and are not listed.
        QTest::addColumn<QList<int>>("errors");
        using L = QStringList;
        using E = QList<int>;
        // Streams the cells in the order of the columns above. Qt Test checks the type of each
        // cell against its column, so the parameters are typed to turn plain literals and braces
        // into strings and lists.
        auto row = [](const char *name, const QString &fixture, const L &lines, const L &responses, const L &calls,
                      const E &errors) { QTest::newRow(name) << fixture << lines << responses << calls << errors; };

        // Long and short forms, optional nodes, any case.
        row("short", "", {"VOLT 5"}, {}, {"setVoltage 5"}, {});
        row("long", "", {"SOURce:VOLTage:LEVel:IMMediate:AMPLitude 5"}, {}, {"setVoltage 5"}, {});
        row("lower case", "", {"sour:volt:lev:imm:ampl 5"}, {}, {"setVoltage 5"}, {});
        // Leaves out LEVel and IMMediate from the middle while naming AMPLitude, so optional nodes
        // can be dropped one by one and not just from the end.
        row("mixed case, inner optional node left out", "", {"Volt:Ampl 5"}, {}, {"setVoltage 5"}, {});
        row("long form upper case", "", {"VOLTAGE 5"}, {}, {"setVoltage 5"}, {});
        // VOLTA lies between the short form VOLT and the long form VOLTAGE. Just these two
        // spellings match, not any beginning of the long one.
        row("neither form", "", {"VOLTA 5"}, {}, {}, {-113});
        // Voltages are written with two decimals, currents and powers with three: 4.2 becomes
        // "4.20" and 1.5 becomes "1.500".
        row("voltage query", "", {"VOLT?"}, {"4.20"}, {"voltageSetting"}, {});
        row("current", "", {"CURR 0.5"}, {}, {"setCurrent 0.5"}, {});
        row("current query", "", {"SOUR:CURR:LEV?"}, {"1.500"}, {"currentSetting"}, {});
        row("measure voltage", "", {"MEAS:VOLT?"}, {"12.00"}, {"measuredVoltage"}, {});
        row("measure voltage long", "", {"MEASure:SCALar:VOLTage:DC?"}, {"12.00"}, {"measuredVoltage"}, {});
        row("measure current", "", {"meas:curr:dc?"}, {"0.250"}, {"measuredCurrent"}, {});
        row("measure power", "", {"MEAS:POW?"}, {"3.000"}, {"measuredPower"}, {});
        // The measuring headers exist as queries alone, so the set form is an undefined header and
        // not a parameter error.
        row("measure has no set form", "", {"MEAS:VOLT 5"}, {}, {}, {-113});
        row("output on", "", {"OUTP ON"}, {}, {"output on"}, {});
        row("output off", "", {"OUTPut:STATe off"}, {}, {"output off"}, {});
        row("output 1", "", {"outp 1"}, {}, {"output on"}, {});
        row("output query", "", {"OUTP?"}, {"1"}, {"status"}, {});
        row("over-voltage protection", "", {"VOLT:PROT:STAT ON"}, {}, {"ovp on"}, {});
        row("over-current protection", "", {"SOUR:CURR:PROT:STAT 0"}, {}, {"ocp off"}, {});
        row("beeper", "", {"SYST:BEEP:STAT OFF"}, {}, {"beep off"}, {});
        row("identity", "", {"*IDN?"}, {"Voltiqon,KD3005P,0,1.0"}, {"model"}, {});
        // The identity still answers in full when the model is unknown and queues no error, unlike
        // the supply's own identity below, which answers an empty string and leaves -240.
        row("identity of a silent supply", "silent", {"*idn?"}, {"Voltiqon,Unknown,0,1.0"}, {"model"}, {});
        // A quote inside a string response is doubled, so the client can tell it from the closing
        // one.
        row("supply identity", "", {"SYST:SUPP:IDEN?"}, {"\"KORAD KD3005P \"\"V2.0\"\"\""}, {"supplyIdentity"}, {});
        row("supply identity long form", "", {"SYSTem:SUPPly:IDENtity?"}, {"\"KORAD KD3005P \"\"V2.0\"\"\""},
            {"supplyIdentity"}, {});
        row("supply identity of a silent supply", "silent", {"SYST:SUPP:IDEN?"}, {"\"\""}, {"supplyIdentity"}, {-240});
        row("reset", "", {"*RST"}, {}, {"reset"}, {});
        row("operation complete", "", {"*OPC?"}, {"1"}, {}, {});
        // *CLS first removes the power-on event, so the 0 from *ESR? shows that *OPC? answered
        // without setting a bit.
        row("operation complete query sets no event", "", {"*CLS;*OPC?", "*ESR?"}, {"1", "0"}, {}, {});
        // *OPC sets bit 1 of the event register. Reading the register clears it, so the second
        // query gives 0.
        row("operation complete event", "", {"*CLS", "*OPC", "*ESR?", "*ESR?"}, {"1", "0"}, {}, {});
        row("wait to continue", "", {"*WAI"}, {}, {}, {});
        row("wait on a line", "", {"VOLT 5;*WAI;*OPC?"}, {"1"}, {"setVoltage 5"}, {});
        row("self-test", "", {"*TST?"}, {"0"}, {"selfTest"}, {});
        row("self-test of a silent supply", "silent", {"*TST?"}, {"1"}, {"selfTest"}, {-240});
        row("save", "", {"*SAV 3"}, {}, {"save 3"}, {});
        row("recall", "", {"*rcl 5"}, {}, {"recall 5"}, {});
        row("version", "", {"SYST:VERS?"}, {"1999.0"}, {}, {});
        row("no error", "", {"SYSTem:ERRor:NEXT?"}, {"0,\"No error\""}, {}, {});
        row("error popped", "", {"FOO", "SYST:ERR?", "SYST:ERR?"}, {"-113,\"Undefined header\"", "0,\"No error\""}, {},
            {});
        row("power-on event of a new connection", "", {"*ESR?", "*ESR?"}, {"128", "0"}, {}, {});
        // Reading clears at once, even within a line: the first query takes the power-on bit 128
        // and the second finds 0. FOO then sets 32, the bit for command errors.
        row("command error event", "", {"*ESR?;*ESR?", "FOO", "*ESR?", "*ESR?"}, {"128;0", "32", "0"}, {}, {-113});
        // Errors from the -200 range set 16. *CLS comes first, or the power-on bit would make it
        // 144.
        row("execution error event", "", {"*CLS", "VOLT 99", "*ESR?"}, {"16"}, {}, {-222});
        row("hardware error is an execution error", "silent", {"*CLS", "MEAS:VOLT?", "*ESR?"}, {nan(), "16"},
            {"measuredVoltage"}, {-240});
        // Bit 4 says that an error waits in the queue. *STB? asks the supply each time, because
        // the summaries in the byte depend on conditions that only a status read brings up to
        // date.
        row("status byte: error waiting", "", {"*STB?", "FOO", "*STB?"}, {"0", "4"}, {"status", "status"}, {-113});
        row("clear status", "", {"FOO", "*CLS", "*ESR?", "*STB?"}, {"0", "0"}, {"status"}, {});
        row("event status enable", "", {"*ESE 60", "*ESE?"}, {"60"}, {}, {});
        row("event status enable at first", "", {"*ESE?"}, {"0"}, {}, {});
        row("event status enable all", "", {"*ESE 255;*ESE?"}, {"255"}, {}, {});
        // The command error sets event 32, which the enable lets through as the summary bit 32.
        // The waiting error adds 4, which makes 36.
        row("event summary: an enabled event", "", {"*CLS;*ESE 32", "FOO", "*STB?"}, {"36"}, {"status"}, {-113});
        row("event summary: an event not enabled", "", {"*CLS;*ESE 16", "FOO", "*STB?"}, {"4"}, {"status"}, {-113});
        // The summary comes from an event and not from the error queue, so no 4 is added. It falls
        // to 0 once *ESR? has taken the event.
        row("event summary: power-on", "", {"*ESE 128", "*STB?", "*ESR?", "*STB?"}, {"32", "128", "0"},
            {"status", "status"}, {});
        row("service request enable", "", {"*SRE 32", "*SRE?"}, {"32"}, {}, {});
        // Bit 6 is the master summary itself and cannot be enabled: 255 without 64 is 191.
        row("service request enable leaves bit 6 out", "", {"*SRE 255;*SRE?"}, {"191"}, {}, {});
        // The refused voltage sets event 16, which is part of the mask 60, so the summary gives
        // 32. The waiting error gives 4, and the service mask 32 matches the summary and adds 64,
        // in all 100.
        row("master summary", "", {"*CLS;*ESE 60;*SRE 32", "VOLT 99", "*STB?"}, {"100"}, {"status"}, {-222});
        // The service mask 16 matches neither the 32 nor the 4 in the byte, so the 64 is missing.
        row("master summary not enabled", "", {"*CLS;*ESE 60;*SRE 16", "VOLT 99", "*STB?"}, {"36"}, {"status"}, {-222});
        row("clear status keeps the enables", "", {"*ESE 60;*SRE 32;*CLS;*ESE?;*SRE?"}, {"60;32"}, {}, {});
        QStringList overflowing;
        QList<int> overflowed;
        // The bound is inclusive on purpose: this sends one faulty line more than the queue holds.
        for (int i = 0; i <= ScpiErrorQueue::MaxEntries; ++i)
            overflowing << QStringLiteral("FOO");
        // One less than the queue holds, since the overflow entry appended below takes the last
        // place.
        for (int i = 1; i < ScpiErrorQueue::MaxEntries; ++i)
            overflowed << -113;
        // 168 is 128 for power-on, 32 for the command errors and 8 for the device error that the
        // overflow raises.
        row("error queue overflow is a device error", "", overflowing << QStringLiteral("*ESR?"), {"168"}, {},
            overflowed << -350);
        // The reader cuts the line at LF, so a CR sent before it arrives as part of the line and
        // must be dropped, not refused as a control byte.
        row("CR before LF", "", {"VOLT 5\r"}, {}, {"setVoltage 5"}, {});

        // Several commands on a line, and their path.
        row("path continues", "", {"SOUR:VOLT 5;CURR 1"}, {}, {"setVoltage 5", "setCurrent 1"}, {});
        // After MEAS:VOLT? the path stands at MEAS, so CURR? means MEAS:CURR? and reads the
        // measured current, not the setting.
        row("queries joined", "", {"MEAS:VOLT?;CURR?;POW?"}, {"12.00;0.250;3.000"},
            {"measuredVoltage", "measuredCurrent", "measuredPower"}, {});
        row("common command keeps the path", "", {"MEAS:VOLT?;*OPC?;CURR?"}, {"12.00;1;0.250"},
            {"measuredVoltage", "measuredCurrent"}, {});
        row("leading colon starts at the root", "", {"MEAS:VOLT?;:VOLT 5"}, {"12.00"},
            {"measuredVoltage", "setVoltage 5"}, {});
        // Without the colon this is MEAS:VOLT 5, which has no set form. The answer already
        // gathered for the line is still sent.
        row("without it the path holds", "", {"MEAS:VOLT?;VOLT 5"}, {"12.00"}, {"measuredVoltage"}, {-113});
        // The last node is replaced and the ones before it stay, so STAT OFF is looked up as
        // VOLT:PROT:STAT.
        row("path of a deep node", "", {"VOLT:PROT:STAT ON;STAT OFF"}, {}, {"ovp on", "ovp off"}, {});
        row("path reset at each line", "", {"MEAS:VOLT?", "VOLT 5"}, {"12.00"}, {"measuredVoltage", "setVoltage 5"},
            {});
        row("trailing semicolon", "", {"VOLT 5;"}, {}, {"setVoltage 5"}, {});

        // The forms generic drivers send.
        row("voltage MAX query", "", {"VOLT? MAX"}, {"30.00"}, {}, {});
        row("voltage MIN query", "", {"VOLT? MIN"}, {"0.00"}, {}, {});
        row("voltage maximum query long form", "", {"SOUR:VOLT:LEV:IMM:AMPL? maximum"}, {"30.00"}, {}, {});
        row("current MAX query", "", {"CURR? MAX"}, {"3.100"}, {}, {});
        row("current DEF query", "", {"CURR? DEF"}, {"0.000"}, {}, {});
        // The lock holds back settings alone. The bounds stay readable, and they come from the
        // limits without a call to the supply.
        row("bounds while locked", "locked", {"VOLT? MAX;CURR? MAX"}, {"30.00;3.100"}, {}, {});
        // A channel number is accepted on the nodes for source, output and measurement, and 1 is
        // the only channel. The rows for -113 and -114 below show the refusals.
        row("source channel 1", "", {"SOUR1:VOLT 5"}, {}, {"setVoltage 5"}, {});
        row("source channel 1 long form", "", {"source1:current 0.5"}, {}, {"setCurrent 0.5"}, {});
        row("output channel 1", "", {"OUTP1 ON"}, {}, {"output on"}, {});
        row("output channel 1 query", "", {"OUTP1:STAT?"}, {"1"}, {"status"}, {});
        row("measure channel 1", "", {"MEAS1:VOLT?"}, {"12.00"}, {"measuredVoltage"}, {});
        row("channel 1 path", "", {"SOUR1:VOLT 5;CURR 1"}, {}, {"setVoltage 5", "setCurrent 1"}, {});
        row("tab after the header", "", {"VOLT\t5"}, {}, {"setVoltage 5"}, {});
        row("tabs and blanks", "", {"\tOUTP \t ON\t"}, {}, {"output on"}, {});
        row("tab after a semicolon", "", {"VOLT 5;\tCURR 1"}, {}, {"setVoltage 5", "setCurrent 1"}, {});
        // The tab counts as the one blank that may stand between a number and its unit.
        row("tab before the unit", "", {"VOLT 5\tV"}, {}, {"setVoltage 5"}, {});
        // The range is checked for its form and unit and then left unused: the same reading is
        // asked for as without it.
        row("measuring range", "", {"MEAS:VOLT? 30"}, {"12.00"}, {"measuredVoltage"}, {});
        row("measuring range with its unit", "", {"MEAS:CURR? 3 A"}, {"0.250"}, {"measuredCurrent"}, {});
        row("measuring range DEF", "", {"MEAS:VOLT:DC? DEF"}, {"12.00"}, {"measuredVoltage"}, {});
        row("measuring range MAX", "", {"MEAS:POW? MAX"}, {"3.000"}, {"measuredPower"}, {});
        row("over-voltage protection query", "protected", {"VOLT:PROT:STAT?"}, {"1"}, {"status"}, {});
        row("over-current protection query", "protected", {"SOUR:CURR:PROT:STAT?"}, {"1"}, {"status"}, {});
        row("over-voltage protection off", "", {"VOLT:PROT:STAT?"}, {"0"}, {"status"}, {});
        row("beeper query", "", {"SYST:BEEP:STAT?"}, {"1"}, {"status"}, {});
        row("beeper off", "protected", {"SYSTem:BEEPer:STATe?"}, {"0"}, {"status"}, {});
        row("remote", "", {"SYST:REM"}, {}, {}, {});
        row("local", "", {"SYSTem:LOCal"}, {}, {}, {});
        row("remote with lock", "", {"syst:rwl"}, {}, {}, {});
        // These commands do nothing here, so the lock has nothing to hold back and they must not
        // queue -221.
        row("remote while a play runs", "locked", {"SYST:REM;LOC"}, {}, {}, {});
        // Counting does not take the errors out: both are still queued when the row ends.
        row("error count", "", {"SYST:ERR:COUN?", "FOO", "VOLT 99", "SYST:ERR:COUN?"}, {"0", "2"}, {}, {-113, -222});
        // Reads the whole queue as one comma-separated response and empties it, so the next query
        // finds no error and nothing is left at the end.
        row("every error", "", {"FOO", "VOLT 99", "SYSTem:ERRor:ALL?", "SYST:ERR:ALL?"},
            {"-113,\"Undefined header\",-222,\"Data out of range\"", "0,\"No error\""}, {}, {});

        // The status registers.
        row("operation condition: CV", "", {"STAT:OPER:COND?"}, {"2304"}, {"status"}, {});
        // 3072 is 1024 for constant current and 2048 for the output being on.
        row("operation condition: CC", "cc", {"STATus:OPERation:CONDition?"}, {"3072"}, {"status"}, {});
        row("operation condition: output off", "off", {"STAT:OPER:COND?"}, {"0"}, {"status"}, {});
        // 6400 is 256 for constant voltage, 2048 for the output and 4096 for the owner driving the
        // supply.
        row("operation condition: the owner drives", "drives", {"STAT:OPER:COND?"}, {"6400"}, {"status"}, {});
        row("questionable condition: CV", "", {"STAT:QUES:COND?"}, {"0"}, {"status"}, {});
        row("questionable condition: CC", "cc", {"STAT:QUES:COND?"}, {"1"}, {"status"}, {});
        // Each of the two queries asks the supply anew. A silent supply is reported through the
        // condition 512 here and queues no -240, unlike OUTP?, which has no other way to say it.
        row("questionable condition: silent", "silent", {"STAT:QUES:COND?;:STAT:OPER:COND?"}, {"512;0"},
            {"status", "status"}, {});
        // The second read finds the supply silent as before. That is no new rise, so the event
        // stays cleared.
        row("questionable event: silent", "silent", {"STAT:QUES?", "STAT:QUES:EVEN?"}, {"512", "0"},
            {"status", "status"}, {});
        // *STB? asks the supply first and builds the byte afterwards, so the 512 latched by this
        // very read already shows in the questionable summary 8.
        row("status byte of a silent supply", "silent", {"STAT:QUES:ENAB 512", "*STB?"}, {"8"}, {"status"}, {});
        row("operation event: output on", "", {"STAT:OPER?", "STAT:OPER:EVEN?"}, {"2304", "0"}, {"status", "status"},
            {});
        row("operation enable", "", {"STAT:OPER:ENAB 1024;ENAB?"}, {"1024"}, {}, {});
        // Bit 15 is dropped instead of refused: 65535 becomes 32767. A mask above 65535 is an
        // error, as a row below shows.
        row("operation enable without bit 15", "", {"STAT:OPER:ENAB 65535", "STAT:OPER:ENAB?"}, {"32767"}, {}, {});
        row("questionable enable", "", {"STATus:QUEStionable:ENABle 513", "STAT:QUES:ENAB?"}, {"513"}, {}, {});
        row("enables at first", "", {"STAT:OPER:ENAB?;:STAT:QUES:ENAB?"}, {"0;0"}, {}, {});
        // Reading the status byte leaves the event latched, so the second query gives the same
        // 128.
        row("operation summary", "", {"STAT:OPER:ENAB 2048", "*STB?", "*STB?"}, {"128", "128"}, {"status", "status"},
            {});
        row("operation summary through the service request", "", {"STAT:OPER:ENAB 2048;*SRE 128", "*STB?"}, {"192"},
            {"status"}, {});
        // 72 is 8 for the questionable summary and 64 for the master summary that the service mask
        // 8 lets through.
        row("questionable summary", "cc", {"STAT:QUES:ENAB 1;*SRE 8", "*STB?"}, {"72"}, {"status"}, {});
        // The supply is still in constant current when *STB? asks again, but without a rise
        // nothing is latched and the summary stays 0.
        row("summary cleared by reading the event", "cc", {"STAT:QUES:ENAB 1", "STAT:QUES?", "*STB?"}, {"1", "0"},
            {"status", "status"}, {});
        row("preset", "", {"STAT:OPER:ENAB 7;:STAT:QUES:ENAB 9;:STAT:PRES", "STAT:OPER:ENAB?;:STAT:QUES:ENAB?"},
            {"0;0"}, {}, {});
        row("preset keeps the standard enables", "", {"*ESE 4;*SRE 4;:STAT:PRES;*ESE?;*SRE?"}, {"4;4"}, {}, {});
        // *CLS clears the events but not the conditions. Constant current still holds in the reads
        // that follow, so neither register latches it again.
        row("clear status clears the events", "cc", {"STAT:OPER:COND?", "*CLS", "STAT:OPER?;:STAT:QUES?"},
            {"3072", "0;0"}, {"status", "status", "status"}, {});

        // Numbers and suffixes.
        row("5.0", "", {"VOLT 5.0"}, {}, {"setVoltage 5"}, {});
        row(".5", "", {"VOLT .5"}, {}, {"setVoltage 0.5"}, {});
        row("5E-1", "", {"VOLT 5E-1"}, {}, {"setVoltage 0.5"}, {});
        row("5.", "", {"VOLT 5."}, {}, {"setVoltage 5"}, {});
        row("+5", "", {"VOLT +5"}, {}, {"setVoltage 5"}, {});
        row("V", "", {"VOLT 5V"}, {}, {"setVoltage 5"}, {});
        row("blank V", "", {"VOLT 5 v"}, {}, {"setVoltage 5"}, {});
        row("mV", "", {"VOLT 500mV"}, {}, {"setVoltage 0.5"}, {});
        // M means milli in either case, so 30000 MV is 30 V. It also shows that the limit itself
        // is accepted.
        row("blank MV", "", {"VOLT 30000 MV"}, {}, {"setVoltage 30"}, {});
        row("A", "", {"CURR 0.25 a"}, {}, {"setCurrent 0.25"}, {});
        row("mA", "", {"CURR 250MA"}, {}, {"setCurrent 0.25"}, {});
        row("kV", "", {"VOLT 0.005KV"}, {}, {"setVoltage 5"}, {});
        row("blank kv", "", {"VOLT .012 kv"}, {}, {"setVoltage 12"}, {});
        row("uA", "", {"CURR 250000UA"}, {}, {"setCurrent 0.25"}, {});
        // Each quantity has its own set of prefixes: volts take kilo and milli, amperes take milli
        // and micro. A prefix known for the other quantity is still refused here.
        row("microvolts are no unit here", "", {"VOLT 5UV"}, {}, {}, {-104});
        row("kiloampere is no unit here", "", {"CURR 1KA"}, {}, {}, {-104});
        row("suffix of another unit", "", {"VOLT 5A"}, {}, {}, {-104});
        row("watts for a current", "", {"CURR 1W"}, {}, {}, {-104});
        // At most one blank may stand before the unit.
        row("two blanks before the suffix", "", {"VOLT 5  V"}, {}, {}, {-104});
        // MAX takes the limit that the instrument reports when the command is handled, here 30,
        // and then runs as an ordinary set.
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
        // The status byte goes out as decimal text, 0x51 as 81, and not as the raw byte.
        row("STATUS?", "", {"STATUS?"}, {"81"}, {"status"}, {});
        row("OUT1 OUT0", "", {"OUT1", "OUT0"}, {}, {"output on", "output off"}, {});
        row("OVP OCP BEEP", "", {"OVP1;OCP0;BEEP1"}, {}, {"ovp on", "ocp off", "beep on"}, {});
        row("SAV RCL", "", {"SAV1", "RCL2"}, {}, {"save 1", "recall 2"}, {});
        // A memory may hold more than a unit of unknown rating takes.
        row("RCL while no unit is identified", "no recall", {"RCL2", "*RCL 3", "SAV1"}, {}, {"save 1"}, {-222, -222});
        row("the limits asked", "", {"VOLT? MAX", "CURR? MAX", "CURR? MIN", "VOLT? DEF"},
            {"30.00", "3.100", "0.000", "0.00"}, {}, {});
        row("VSET1 above the limit", "", {"VSET1:99"}, {}, {}, {-222});
        row("VSET1 while locked", "locked", {"VSET1:5"}, {}, {}, {-221});
        row("ISET1 without value", "", {"ISET1:"}, {}, {}, {-109});
        // The header is recognised with a digit outside 1 to 5, so the answer is a range error and
        // not an undefined header.
        row("SAV6", "", {"SAV6"}, {}, {}, {-222});
        // The supply's own commands are matched in upper case exactly, while the tree headers
        // above accept any case.
        row("exact spelling only", "", {"out1"}, {}, {}, {-113});

        // Each error.
        row("-100 parameter where none goes", "", {"*RST 1"}, {}, {}, {-100});
        // A refused query is answered with the number text even where its normal answer is no
        // number, as with *IDN?.
        row("-100 query with a parameter", "", {"*IDN? 5"}, {nan()}, {}, {-100});
        row("-100 state query with a parameter", "", {"OUTP? ON"}, {nan()}, {}, {-100});
        row("-100 parameters where none goes", "", {"*RST 1,2"}, {}, {}, {-100});
        row("-100 parameter of a do-nothing command", "", {"SYST:REM 1"}, {}, {}, {-100});
        row("-102 bad header", "", {"VOLT$ 5"}, {}, {}, {-102});
        row("-102 empty node", "", {"VOLT::LEV 5"}, {}, {}, {-102});
        row("-102 control byte", "", {"VOLT\x01 5"}, {}, {}, {-102});
        row("-102 DEL byte", "", {"VOLT 5\x7f"}, {}, {}, {-102});
        // Tab is the one control byte taken as a blank within a line. The vertical tab is refused
        // like the others.
        row("-102 vertical tab", "", {"VOLT\v5"}, {}, {}, {-102});
        // Built from Latin-1 because the byte 0xb5 alone is not valid UTF-8. The test converts
        // lines back with toLatin1, so the parser gets exactly this byte.
        row("-102 high byte", "", {QString::fromLatin1("VOLT 5\xb5")}, {}, {}, {-102});
        // A forbidden byte anywhere refuses the whole line before any of it runs. VOLT 5 stands
        // ahead of it and is still not called.
        row("-102 still answers its query", "", {"VOLT 5;MEAS:VOLT?\x1b"}, {nan()}, {}, {-102});
        row("-104 boolean", "", {"OUTP 2"}, {}, {}, {-104});
        row("-104 number", "", {"VOLT five"}, {}, {}, {-104});
        row("-104 memory", "", {"*SAV x"}, {}, {}, {-104});
        // A query of a setting takes the words for its bounds and no number, so 5 is a data type
        // error even though it lies within the range.
        row("-104 bound query with a number", "", {"VOLT? 5"}, {nan()}, {}, {-104});
        row("-104 range of another unit", "", {"MEAS:VOLT? 5A"}, {nan()}, {}, {-104});
        row("-104 enable", "", {"*ESE ten"}, {}, {}, {-104});
        row("-108 second number", "", {"VOLT 7,8"}, {}, {}, {-108});
        row("-108 second switch", "", {"OUTP ON,OFF"}, {}, {}, {-108});
        row("-108 second memory", "", {"*SAV 1,2"}, {}, {}, {-108});
        row("-108 second mask", "", {"*ESE 1,2"}, {}, {}, {-108});
        // The comma alone announces a second parameter, so the 7 before it is not set.
        row("-108 empty second parameter", "", {"VOLT 7,"}, {}, {}, {-108});
        row("-108 second bound", "", {"VOLT? MAX,MIN"}, {nan()}, {}, {-108});
        row("-108 measuring range and resolution", "", {"MEAS:VOLT? 30,0.01"}, {nan()}, {}, {-108});
        row("-109 enable", "", {"*SRE"}, {}, {}, {-109});
        row("-109 number", "", {"VOLT"}, {}, {}, {-109});
        row("-109 boolean", "", {"OUTP"}, {}, {}, {-109});
        row("-109 memory", "", {"*SAV"}, {}, {}, {-109});
        row("-113", "", {"FOO"}, {}, {}, {-113});
        row("-113 query", "", {"FOO?"}, {nan()}, {}, {-113});
        row("-113 common command without its star", "", {"IDN?"}, {nan()}, {}, {-113});
        row("-113 no query form", "", {"*RST?"}, {nan()}, {}, {-113});
        row("-113 no set form of the status", "", {"STAT:OPER"}, {}, {}, {-113});
        row("-113 no query form of the preset", "", {"STAT:PRES?"}, {nan()}, {}, {-113});
        // VOLT takes no channel number, so VOLT1 is an unknown header. SOUR2 below is a known
        // header with a channel that does not exist, hence -114 there.
        row("-113 suffix where none goes", "", {"VOLT1 5"}, {}, {}, {-113});
        row("-114 second source", "", {"SOUR2:VOLT 5"}, {}, {}, {-114});
        row("-114 second output", "", {"OUTP2 ON"}, {}, {}, {-114});
        row("-114 second output query", "", {"OUTP2?"}, {nan()}, {}, {-114});
        row("-114 measuring channel 0", "", {"MEAS0:VOLT?"}, {nan()}, {}, {-114});
        // The question mark is found even though the header is malformed, so the line counts as a
        // query and gets its answer.
        row("-102 malformed query still answered", "", {"VOLT?X"}, {nan()}, {}, {-102});
        row("-221 voltage locked", "locked", {"VOLT 5"}, {}, {}, {-221});
        row("-221 output locked", "locked", {"OUTP ON"}, {}, {}, {-221});
        row("-221 reset locked", "locked", {"*RST"}, {}, {}, {-221});
        // The lock is looked at for changes alone, so a client can go on watching the supply while
        // a play runs.
        row("queries while locked", "locked", {"VOLT?"}, {"4.20"}, {"voltageSetting"}, {});
        row("-222 above the limit", "", {"VOLT 30.01"}, {}, {}, {-222});
        row("-222 current above the limit", "", {"CURR 3.2"}, {}, {}, {-222});
        row("-222 below 0", "", {"VOLT -1"}, {}, {}, {-222});
        row("-222 negative zero point one", "", {"CURR -0.001"}, {}, {}, {-222});
        // A number whose form is right but whose value overflows a double is out of range, and not
        // a wrong data type as "five" is.
        row("-222 too large for a double", "", {"VOLT 1E999"}, {}, {}, {-222});
        row("-222 memory 0", "", {"*SAV 0"}, {}, {}, {-222});
        row("-222 memory 6", "", {"*RCL 6"}, {}, {}, {-222});
        row("-222 event status enable 256", "", {"*ESE 256"}, {}, {}, {-222});
        row("-222 service request enable 256", "", {"*SRE 256"}, {}, {}, {-222});
        row("-222 register enable 65536", "", {"STAT:OPER:ENAB 65536"}, {}, {}, {-222});
        // The limit is checked after the prefix is applied: 1 KV is 1000 V, far above 30.
        row("-222 kilovolt", "", {"VOLT 1KV"}, {}, {}, {-222});
        // The call is recorded because it passed all checks and reached the supply. Its false
        // result is what queues -240.
        row("-240 set", "silent", {"VOLT 5"}, {}, {"setVoltage 5"}, {-240});
        row("-240 query", "silent", {"MEAS:VOLT?"}, {nan()}, {"measuredVoltage"}, {-240});
        row("-240 reading not a number", "garbled", {"MEAS:CURR?"}, {nan()}, {"measuredCurrent"}, {-240});
        row("-240 output state", "silent", {"OUTP?"}, {nan()}, {"status"}, {-240});
        row("-240 string query", "silent", {"SYST:SUPP:IDEN?;MEAS:VOLT?"}, {"\"\";" + nan()}, {"supplyIdentity"},
            {-240});
        row("-240 protection state", "silent", {"VOLT:PROT:STAT?"}, {nan()}, {"status"}, {-240});

        // After an error nothing more on the line is called; each query
        // still gets its answer.
        row("stop after an error", "", {"VOLT 99;OUTP ON"}, {}, {}, {-222});
        // The error comes from FOO alone. The skipped queries queue none of their own.
        row("queries after an error", "", {"FOO;MEAS:VOLT?;MEAS:CURR?"}, {nan() + ";" + nan()}, {}, {-113});
        row("string query after an error", "", {"FOO;SYST:SUPP:IDEN?;:MEAS:VOLT?"}, {"\"\";" + nan()}, {}, {-113});
        row("query of a refused line", "", {"SYST:SUPP:IDEN?;VOLT 5\x01"}, {"\"\""}, {}, {-102});
        // A command that ran before the error is not undone. This differs from a line refused for
        // a bad byte or its length, where nothing runs at all.
        row("calls before an error stand", "", {"OUTP ON;VOLT 99"}, {}, {"output on"}, {-222});

        // The line length: at the limit it is handled, above refused whole.
        const QString atLimit = QStringLiteral("VOLT 5").leftJustified(ScpiParser::MaxLineLength, ' ');
        // Padded with blanks to exactly the limit, since blanks count towards the length though
        // they mean nothing to the command.
        row("line at the limit", "", {atLimit}, {}, {"setVoltage 5"}, {});
        row("line above the limit", "", {atLimit + ' '}, {}, {}, {-223});
        // The padded command fills the limit by itself, so the query in front pushes the line over
        // it. Nothing is run, but the query is still answered.
        row("query in a line above the limit", "", {"MEAS:VOLT?;" + atLimit}, {nan()}, {}, {-223});
    }

    void lines()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, responses);
        QFETCH(QStringList, calls);
        QFETCH(QList<int>, errors);

        // Fresh for each row, and declared before the parser that uses it, so it is destroyed
        // after it.
        RecordingInstrument instrument;
        setUp(instrument, fixture);
        ScpiParser parser(instrument, QStringLiteral("1.0"));
        QStringList responded;
        for (const QString &line : lines) {
            // The comparison is made on text: Latin-1 maps each byte to one character in both
            // directions, so no byte of a line or response is changed on the way.
            for (const QByteArray &response : parser.handleLine(line.toLatin1()))
                responded << QString::fromLatin1(response);
        }
        // A failed QCOMPARE leaves the test at once, so a wrong response is reported ahead of the
        // calls and errors it may have caused.
        QCOMPARE(responded, responses);
        QCOMPARE(instrument.calls, calls);
        QList<int> queued;
        // Drained directly instead of through SYST:ERR?, so the check does not depend on the
        // command under test.
        while (!parser.errors().isEmpty())
            queued << parser.errors().pop();
        QCOMPARE(queued, errors);
    }

    // The conditions of each status byte the supply sends, and of none.
    void conditionsOfStatus_data()
    {
        // An int instead of a byte, which leaves -1 free to stand for no answer, as 0x00 is a
        // valid status.
        QTest::addColumn<int>("status"); // -1: no answer
        QTest::addColumn<bool>("drives");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("questionable");
        QTest::newRow("output off") << 0x00 << false << 0 << 0;
        // The regulation bit means something only while the output is on: 0x01 without 0x40 gives
        // no condition at all.
        QTest::newRow("output off, CV bit") << 0x01 << false << 0 << 0;
        QTest::newRow("CV") << 0x41 << false << (256 | 2048) << 0;
        QTest::newRow("CC") << 0x40 << false << (1024 | 2048) << 1;
        // Compared with 0x41 the bits 0x80, 0x20 and 0x10 are added, and the conditions stay the
        // same.
        QTest::newRow("CV with every function on") << 0xf1 << false << (256 | 2048) << 0;
        QTest::newRow("CC with every function on") << 0xf0 << false << (1024 | 2048) << 1;
        QTest::newRow("silent") << -1 << false << 0 << 512;
        QTest::newRow("a play drives, output off") << 0x00 << true << 4096 << 0;
        QTest::newRow("a log drives, CC") << 0x40 << true << (1024 | 2048 | 4096) << 1;
        // The owner's bit 4096 does not come from the status byte, so it holds even when there is
        // none, next to 512 for the silence.
        QTest::newRow("a play drives a silent supply") << -1 << true << 4096 << 512;
    }

    void conditionsOfStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, drives);
        QFETCH(int, operation);
        QFETCH(int, questionable);
        const ScpiConditionBits bits = scpiConditionsOf(
            status < 0 ? std::nullopt : std::optional<unsigned char>(static_cast<unsigned char>(status)), drives);
        QCOMPARE(bits.operation, operation);
        QCOMPARE(bits.questionable, questionable);
    }

    // The event registers latch each rise of a condition, also one that went
    // again before the client asked, and only rises: a condition that stays
    // or falls latches nothing.
    void eventsLatchRises_data()
    {
        // A step beginning with 0x or the word "silent" changes the supply. Any other step is a
        // line for the parser, and the change is noticed when such a line next asks for the
        // status.
        QTest::addColumn<QStringList>("steps"); // a line, or the status that the supply sends next
        QTest::addColumn<QStringList>("responses");
        // status 0x41: CV; 0x40: CC; 0x01: output off; "silent": no answer.
        QTest::newRow("CC that came and went")
            << QStringList{"0x41", "STAT:QUES?",      "0x40",       "STAT:QUES:COND?",
                           "0x41", "STAT:QUES:COND?", "STAT:QUES?", "STAT:QUES?"}
            << QStringList{"0", "1", "0", "1", "0"};
        // The first query latches the rise and clears it by reading. The second finds the
        // condition unchanged and gives 0, while the condition register still says 1.
        QTest::newRow("a condition that stays latches once")
            << QStringList{"0x40", "STAT:QUES?", "STAT:QUES?", "STAT:QUES:COND?"} << QStringList{"1", "0", "1"};
        QTest::newRow("a fall latches nothing")
            << QStringList{"0x40", "STAT:OPER?", "0x01", "STAT:OPER?", "STAT:OPER:COND?"}
            << QStringList{"3072", "0", "0"};
        // From 2304 to 3072 the output bit 2048 stays, so it is not latched again and only the new
        // 1024 is read.
        QTest::newRow("CV to CC latches CC alone")
            << QStringList{"0x41", "STAT:OPER?", "0x40", "STAT:OPER?"} << QStringList{"2304", "1024"};
        // The query during the silence asks for the operation register, yet it latches 512 in the
        // questionable one as well, since a single status read feeds both.
        QTest::newRow("silence and back")
            << QStringList{"0x41", "STAT:QUES?", "silent", "STAT:OPER:COND?", "0x41", "STAT:QUES?", "STAT:OPER?"}
            << QStringList{"0", "0", "512", "2304"};
        // 72 is the summary 8 plus the master summary 64, though the supply is back at constant
        // voltage: the byte goes by the latched event until STAT:QUES? takes it.
        QTest::newRow("the status byte summarises a rise that went")
            << QStringList{"0x41",       "STAT:QUES:ENAB 1;*SRE 8;*STB?",
                           "0x40",       "STAT:QUES:COND?",
                           "0x41",       "*STB?",
                           "STAT:QUES?", "*STB?"}
            << QStringList{"0", "1", "72", "1", "0"};
        QTest::newRow("*CLS forgets a rise")
            << QStringList{"0x41", "*STB?", "0x40", "STAT:OPER:COND?", "*CLS", "STAT:OPER?"}
            << QStringList{"0", "3072", "0"};
    }

    void eventsLatchRises()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, responses);
        RecordingInstrument instrument;
        ScpiParser parser(instrument, QStringLiteral("1.0"));
        QStringList responded;
        for (const QString &step : steps) {
            if (step == QLatin1String("silent")) {
                instrument.silent = true;
            } else if (step.startsWith(QLatin1String("0x"))) {
                instrument.silent = false;
                // With base 16, toInt accepts the 0x prefix, so the step is converted as it is
                // written.
                instrument.statusByte = static_cast<unsigned char>(step.toInt(nullptr, 16));
            } else {
                for (const QByteArray &response : parser.handleLine(step.toLatin1()))
                    responded << QString::fromLatin1(response);
            }
        }
        QCOMPARE(responded, responses);
        // Silence in these rows shows as a condition only and must not queue an error as well.
        QVERIFY(parser.errors().isEmpty());
    }

    // Each client has its own enables and events: a rise found by one
    // client's question is latched for every client connected then, and not
    // for one that connects after it.
    void statusPerClient()
    {
        RecordingInstrument instrument;
        instrument.statusByte = 0x41;
        ScpiParser first(instrument, QStringLiteral("1.0"));
        ScpiParser second(instrument, QStringLiteral("1.0"));
        // *CLS comes last to drop the power-on event of this client while its enables stay.
        // Otherwise that event would still stand in the register for the later checks.
        QCOMPARE(first.handleLine("*ESE 60;*SRE 32;STAT:QUES:ENAB 1;*CLS"), QList<QByteArray>());
        QCOMPARE(second.handleLine("*ESE?;*SRE?;STAT:QUES:ENAB?"), QList<QByteArray>{"0;0;0"});
        instrument.statusByte = 0x40;
        QCOMPARE(first.handleLine("STAT:QUES:COND?"), QList<QByteArray>{"1"});
        // Connects while constant current is already known, between the rise and the return to
        // constant voltage. It must start without the event the other two have latched.
        ScpiParser third(instrument, QStringLiteral("1.0"));
        instrument.statusByte = 0x41;
        // The supply is back at constant voltage, so the condition reads 0, but the rise found by
        // the first client's question is still latched for this one.
        QCOMPARE(second.handleLine("STAT:QUES:COND?;EVEN?"), QList<QByteArray>{"0;1"});
        QCOMPARE(third.handleLine("STAT:QUES:EVEN?"), QList<QByteArray>{"0"});
        // Each one's events and errors stay its own.
        first.handleLine("FOO");
        // 108 is 4 for the waiting error, 8 for the questionable event, 32 for the command error
        // and 64 for the service mask 32 that matches it.
        QCOMPARE(first.handleLine("*STB?"), QList<QByteArray>{"108"});
        QCOMPARE(second.handleLine("*STB?"), QList<QByteArray>{"0"});
        QCOMPARE(third.handleLine("*ESR?"), QList<QByteArray>{"128"});
        // Still there after the second client read and cleared its own copy, and after *STB?,
        // which clears nothing.
        QCOMPARE(first.handleLine("STAT:QUES?"), QList<QByteArray>{"1"});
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
        // The newest entry gives way and the older ones stay, so the client still sees what went
        // wrong first.
        overflowed.last() = QStringLiteral("-350,\"Queue overflow\"");
        QTest::newRow("at the limit") << ScpiErrorQueue::MaxEntries << full;
        QTest::newRow("one over") << ScpiErrorQueue::MaxEntries + 1 << overflowed;
        // Further errors after the overflow change nothing: the queue holds the same entries as
        // with one too many.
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
        // value(0) gives an empty array if no response came, so a missing answer shows as a failed
        // comparison instead of an access beyond the list.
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
        // A dash is needed because the empty string is itself a valid content.
        QTest::addColumn<QString>("string"); // "-" for none
        // The codes in this table are zero or negative, so 1 is free to mean that the response is
        // no error entry. 0 cannot serve, as it is the code of "No error".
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
        // A quote inside that is not doubled makes the whole response invalid. It is not cut off
        // at that quote.
        QTest::newRow("single quote inside") << QByteArray("\"A\"B\"") << ""
                                             << "-" << 1;
        QTest::newRow("unclosed") << QByteArray("\"A") << ""
                                  << "-" << 1;
        // An entry starts like a number and ends like a string, and must be taken as neither.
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
        // Checks both directions: a number must be found where one is expected, and none where the
        // column is empty.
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

    // The README's command table and the manual page name every command of
    // the table, its channel suffix written "[1]": a command added to the
    // table and not to them fails here.
    void everyCommandDocumented_data()
    {
        QTest::addColumn<QString>("document");
        // A piece of a regular expression and not plain text, so it is joined to the pattern
        // unescaped.
        QTest::addColumn<QString>("before"); // what stands before a header there
        QTest::newRow("README") << QStringLiteral(VOLTIQON_README) << QStringLiteral("`");
        // Matches the font escape and the two macros that print bold in the manual's source, with
        // an optional quote. The doubled backslashes are halved by the compiler and again by the
        // expression.
        QTest::newRow("manual page") << QStringLiteral(VOLTIQON_MANUAL) << QStringLiteral("(\\\\fB|\\.B |\\.BR )\"?");
    }

    void everyCommandDocumented()
    {
        QFETCH(QString, document);
        QFETCH(QString, before);
        QFile file(document);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const ScpiCommand &command : scpiCommands()) {
            // The table marks the place of a channel number with "#", which the documents write as
            // an optional 1.
            QString header = QString::fromLatin1(command.header).replace(QLatin1Char('#'), QStringLiteral("[1]"));
            // A command of the supply's own stands alone; a tree header is
            // followed by its "?" or its parameter.
            const QString after = command.form == ScpiHeaderForm::Supply ? QStringLiteral("(`|\\\\fR|\n)")
                                                                         : QStringLiteral("(\\?|`| |\\\\fR|\n)");
            // The header is escaped because brackets, stars and question marks have a meaning in
            // an expression. The part after it keeps a command from passing merely because a
            // longer one begins with the same text.
            const QRegularExpression named(before + QRegularExpression::escape(header) + after);
            QVERIFY2(text.contains(named), qPrintable(header));
        }
    }

    // Each client has its own errors.
    void errorsPerClient()
    {
        RecordingInstrument instrument;
        ScpiParser first(instrument, QStringLiteral("1.0"));
        ScpiParser second(instrument, QStringLiteral("1.0"));
        first.handleLine("FOO");
        // Asked before the first client reads its own error. A shared queue would answer -113
        // here, and the next check would find it already taken.
        QCOMPARE(second.handleLine("SYST:ERR?"), QList<QByteArray>{"0,\"No error\""});
        QCOMPARE(first.handleLine("SYST:ERR?"), QList<QByteArray>{"-113,\"Undefined header\""});
    }
};

// The class is declared in this source file, so the code that moc generates for it has to be
// included after it.
VOLTIQON_GUILESS_TEST_MAIN(ScpiTest)
#include "tst_scpi.moc"
