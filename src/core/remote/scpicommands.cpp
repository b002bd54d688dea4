/*
 * Defines what each client command does and decides whether a written header names a table entry.
 * scpiCommands() gives the table, whose rows point at the small functions above it; these work
 * only through the ScpiContext they are handed, and rows of both header forms share them. A query
 * without an answer returns nothing, and a set passes on whether its call succeeded. For matching,
 * patternNodes() cuts a Tree pattern into nodes and nodesMatch() tries the written nodes against
 * them, with optional nodes taken or left out. Queries on conditions and events take a fresh
 * supply status first, so their answers do not lag behind the supply.
 */
#include "core/remote/scpicommands.h"

#include "core/link/commandtext.h"
#include "core/remote/scpierrorqueue.h"
#include "core/remote/scpiinstrument.h"
#include "core/remote/scpistatusregisters.h"
#include "core/remote/scpitext.h"

#include <cmath>

namespace {

// One node of a Tree pattern, ready to compare: "[SOURce#:]" becomes longForm "SOURCE", shortForm
// "SOUR", with optional and suffix both true.
struct PatternNode
{
    QByteArray longForm;
    QByteArray shortForm;
    bool optional;
    bool suffix;
};

// Scans the pattern once from left to right. "MEASure#[:SCALar]:VOLTage[:DC]" gives MEASURE/MEAS
// with a suffix, SCALAR/SCAL optional, VOLTAGE/VOLT, and DC/DC optional. Each "[" needs its "]",
// because the scan goes on from the bracket found, and a bracket holds one node only.
std::vector<PatternNode> patternNodes(const char *pattern)
{
    std::vector<PatternNode> nodes;
    const QByteArray text(pattern);
    int at = 0;
    while (at < text.size()) {
        if (text.at(at) == ':') {
            ++at;
            continue;
        }
        const bool optional = text.at(at) == '[';
        int end = at;
        if (optional) {
            end = text.indexOf(']', at);
        } else {
            // A plain node also ends at "[", since an optional node may follow it with no colon
            // between, as in "VOLTage[:LEVel]".
            while (end < text.size() && text.at(end) != ':' && text.at(end) != '[')
                ++end;
        }
        QByteArray node = optional ? text.mid(at + 1, end - at - 1) : text.mid(at, end - at);
        // An optional node is left behind with its "]"; a plain one stops on the ":" or "[" after
        // it, which the next round needs to see.
        at = optional ? end + 1 : end;
        // Inside brackets the colon may stand in front ("[:LEVel]") or behind ("[SOURce#:]"); both
        // must go, or the names would never equal a written node.
        while (node.startsWith(':'))
            node.remove(0, 1);
        while (node.endsWith(':'))
            node.chop(1);
        // Tested only after the trailing colon is gone: "SOURce#:" does not end in "#" until then.
        const bool suffix = node.endsWith('#');
        if (suffix)
            node.chop(1);
        // The short form is read from the pattern's own capitals, so it must be built before
        // toUpper() makes the whole node capitals. Digits and "*" are kept too, which leaves
        // "*IDN" whole.
        QByteArray shortForm;
        for (char c : node) {
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*')
                shortForm.append(c);
        }
        nodes.push_back({node.toUpper(), shortForm, optional, suffix});
    }
    return nodes;
}

// How well a written node names a pattern node: a node that takes a suffix
// matches with it or without, and a suffix other than 1 is out of range.
ScpiHeaderMatch nodeMatch(const PatternNode &node, const QByteArray &written)
{
    QByteArray name = written.toUpper();
    QByteArray suffix;
    // Digits are split off only where the pattern takes a suffix; elsewhere they stay in the name,
    // so "VOLT1" matches neither "VOLTAGE" nor "VOLT". For "OUTP2" against "OUTPut#" the count
    // goes from 5 to 4, leaving the name "OUTP" and the suffix "2".
    if (node.suffix) {
        int digits = name.size();
        while (digits > 0 && name.at(digits - 1) >= '0' && name.at(digits - 1) <= '9')
            --digits;
        suffix = name.mid(digits);
        name.truncate(digits);
    }
    if (name != node.longForm && name != node.shortForm)
        return ScpiHeaderMatch::No;
    // The suffix is compared as text, so "01" is out of range just as "2" is.
    return suffix.isEmpty() || suffix == "1" ? ScpiHeaderMatch::Yes : ScpiHeaderMatch::SuffixOutOfRange;
}

// Joins the results of nodes that must all match: one No spoils the whole header, and a bad suffix
// outweighs a Yes.
ScpiHeaderMatch worse(ScpiHeaderMatch a, ScpiHeaderMatch b)
{
    if (a == ScpiHeaderMatch::No || b == ScpiHeaderMatch::No)
        return ScpiHeaderMatch::No;
    return a == ScpiHeaderMatch::Yes ? b : a;
}

// Chooses between two ways to read the same header: a Yes from either wins, and a bad suffix is
// still preferred to No, so the more telling result survives.
ScpiHeaderMatch better(ScpiHeaderMatch a, ScpiHeaderMatch b)
{
    if (a == ScpiHeaderMatch::Yes || b == ScpiHeaderMatch::Yes)
        return ScpiHeaderMatch::Yes;
    return a == ScpiHeaderMatch::No ? b : a;
}

// Matches the pattern from node p on against the written nodes from w on. Each call moves p
// forward, so the depth is bounded by the pattern's length. For "CURR" against
// "[SOURce#:]CURRent[:LEVel]...", SOURce does not match and is skipped, CURRent takes the written
// node, and the optional rest is skipped until both lists end in a Yes.
ScpiHeaderMatch nodesMatch(const std::vector<PatternNode> &pattern, size_t p, const QList<QByteArray> &written, int w)
{
    // Written nodes left over after the pattern's end make it another header, not a longer
    // spelling of this one.
    if (p == pattern.size())
        return w == written.size() ? ScpiHeaderMatch::Yes : ScpiHeaderMatch::No;
    const PatternNode &node = pattern[p];
    ScpiHeaderMatch found = ScpiHeaderMatch::No;
    // With no written node left, a required pattern node keeps the No, and only optional ones can
    // still be passed over.
    if (w < written.size()) {
        const ScpiHeaderMatch here = nodeMatch(node, written.at(w));
        if (here != ScpiHeaderMatch::No)
            found = worse(here, nodesMatch(pattern, p + 1, written, w + 1));
    }
    // Leaving the node out is tried even after a bad suffix, as that reading may match without
    // fault; only a Yes cannot be improved on.
    if (found != ScpiHeaderMatch::Yes && node.optional)
        found = better(found, nodesMatch(pattern, p + 1, written, w));
    return found;
}

// A reading goes out only as the supply gave it; a value that is not a finite
// number is no reading.
std::optional<QByteArray> reading(std::optional<double> value, QByteArray (*text)(double))
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return text(*value);
}

using Register = ScpiStatusRegisters::Register;

// An int always has an answer; the optional is there so that queries can return this directly.
std::optional<QByteArray> number(int value)
{
    return QByteArray::number(value);
}

// The status registers' answers take a status read now, which every
// client's registers then follow, so a script that polls sees the supply as
// it is, whether or not the owner read the status meanwhile.
void followFreshStatus(ScpiContext &c)
{
    // The returned status is not needed here, but the call must come before conditions(), which is
    // to reflect this read. If the supply stays silent the registers are followed all the same.
    c.instrument.status();
    c.status.follow(c.instrument.conditions());
}

// The bit argument is a mask, not a position. A silent supply gives no answer rather than "0",
// which a client would take for a switch that is off.
std::optional<QByteArray> statusBitReading(ScpiContext &context, int bit)
{
    const std::optional<unsigned char> status = context.instrument.status();
    if (!status)
        return std::nullopt;
    return QByteArray((*status & bit) ? "1" : "0");
}

// Serves both "VOLT" and "VSET1:", so the two spellings cannot drift apart. The range is not
// checked here; the value must have passed the check that the row's P::Volts asks for.
bool setVoltage(ScpiContext &c, double volts)
{
    return c.instrument.setVoltage(volts);
}

bool setCurrent(ScpiContext &c, double amps)
{
    return c.instrument.setCurrent(amps);
}

std::optional<QByteArray> voltageSetting(ScpiContext &c)
{
    return reading(c.instrument.voltageSetting(), scpiVoltsText);
}

std::optional<QByteArray> currentSetting(ScpiContext &c)
{
    return reading(c.instrument.currentSetting(), scpiAmpsText);
}

std::optional<QByteArray> measuredVoltage(ScpiContext &c)
{
    return reading(c.instrument.measuredVoltage(), scpiVoltsText);
}

std::optional<QByteArray> measuredCurrent(ScpiContext &c)
{
    return reading(c.instrument.measuredCurrent(), scpiAmpsText);
}

std::optional<QByteArray> measuredPower(ScpiContext &c)
{
    return reading(c.instrument.measuredPower(), scpiWattsText);
}

// Every set function takes a double, so a switch arrives as a number: 0 is off and anything else
// is on.
bool setOutput(ScpiContext &c, double on)
{
    return c.instrument.setSwitch(SupplySwitch::Output, on != 0.0);
}

std::optional<QByteArray> outputState(ScpiContext &c)
{
    return statusBitReading(c, statusbit::Output);
}

bool setOverVoltageProtection(ScpiContext &c, double on)
{
    return c.instrument.setSwitch(SupplySwitch::OverVoltageProtection, on != 0.0);
}

bool setOverCurrentProtection(ScpiContext &c, double on)
{
    return c.instrument.setSwitch(SupplySwitch::OverCurrentProtection, on != 0.0);
}

bool setBeep(ScpiContext &c, double on)
{
    return c.instrument.setSwitch(SupplySwitch::Beep, on != 0.0);
}

std::optional<QByteArray> overVoltageProtectionState(ScpiContext &c)
{
    return statusBitReading(c, statusbit::OverVoltageProtection);
}

std::optional<QByteArray> overCurrentProtectionState(ScpiContext &c)
{
    return statusBitReading(c, statusbit::OverCurrentProtection);
}

std::optional<QByteArray> beepState(ScpiContext &c)
{
    return statusBitReading(c, statusbit::Beep);
}

// The cast drops any fraction and checks nothing, so the number must already be within FirstMemory
// to LastMemory, as the row's P::Memory asks.
bool saveMemory(ScpiContext &c, double number)
{
    return c.instrument.saveMemory(static_cast<int>(number));
}

bool recallMemory(ScpiContext &c, double number)
{
    return c.instrument.recallMemory(static_cast<int>(number));
}

// The unnamed value is there only to fit ScpiSet; *RST takes no parameter.
bool reset(ScpiContext &c, double)
{
    return c.instrument.reset();
}

// What rose before the *CLS is cleared with the rest, not latched after it.
bool clearStatus(ScpiContext &c, double)
{
    // Clearing the errors also zeroes the standard event bits, so a following *ESR? starts from 0.
    // The conditions used next are those already held: unlike followFreshStatus(), this does not
    // ask the supply for its status.
    c.errors.clear();
    c.status.follow(c.instrument.conditions());
    c.status.clearEvents();
    return true;
}

// Each command is done before the next one is read, so the operation is
// complete as soon as it is asked about, and *WAI has nothing to wait for.
bool operationCompleteEvent(ScpiContext &c, double)
{
    // Bit 0 then stays in the event status until *ESR? or *CLS takes it away.
    c.errors.raiseEvent(standardevent::OperationComplete);
    return true;
}

bool waitToContinue(ScpiContext &, double)
{
    return true;
}

// The enable masks belong to the client's own registers, so setting or reading them does not
// involve the supply and cannot fail for want of its answer.
bool setEventStatusEnable(ScpiContext &c, double mask)
{
    c.status.setEventStatusEnable(int(mask));
    return true;
}

std::optional<QByteArray> eventStatusEnable(ScpiContext &c)
{
    return number(c.status.eventStatusEnable());
}

bool setServiceRequestEnable(ScpiContext &c, double mask)
{
    c.status.setServiceRequestEnable(int(mask));
    return true;
}

std::optional<QByteArray> serviceRequestEnable(ScpiContext &c)
{
    return number(c.status.serviceRequestEnable());
}

std::optional<QByteArray> operationEvent(ScpiContext &c)
{
    // The fresh status has to be followed before the event is taken; the other way round, the
    // answer would leave out what this read brings in.
    followFreshStatus(c);
    return number(c.status.takeEvent(Register::Operation));
}

std::optional<QByteArray> operationCondition(ScpiContext &c)
{
    followFreshStatus(c);
    return number(c.status.condition(Register::Operation));
}

bool setOperationEnable(ScpiContext &c, double mask)
{
    c.status.setEnable(Register::Operation, int(mask));
    return true;
}

std::optional<QByteArray> operationEnable(ScpiContext &c)
{
    return number(c.status.enable(Register::Operation));
}

std::optional<QByteArray> questionableEvent(ScpiContext &c)
{
    followFreshStatus(c);
    return number(c.status.takeEvent(Register::Questionable));
}

std::optional<QByteArray> questionableCondition(ScpiContext &c)
{
    followFreshStatus(c);
    return number(c.status.condition(Register::Questionable));
}

bool setQuestionableEnable(ScpiContext &c, double mask)
{
    c.status.setEnable(Register::Questionable, int(mask));
    return true;
}

std::optional<QByteArray> questionableEnable(ScpiContext &c)
{
    return number(c.status.enable(Register::Questionable));
}

bool presetStatus(ScpiContext &c, double)
{
    c.status.preset();
    return true;
}

// Generic drivers ask for remote operation, or give it back; the window's
// controls stay in the user's hands either way.
bool remoteOrLocal(ScpiContext &, double)
{
    return true;
}

// The model's name stands in a comma-separated identity: only the printable
// characters that cannot break that form pass.
std::optional<QByteArray> identity(ScpiContext &c)
{
    QByteArray model;
    if (const std::optional<QString> name = c.instrument.model()) {
        // The lower bound also drops spaces, so a name "AB 12,3" goes out as "AB123". Bytes above
        // 0x7f fail one of the two bounds whether char is signed or not.
        for (char ch : name->toLatin1()) {
            if (ch > ' ' && ch < 0x7f && ch != ',' && ch != ';')
                model.append(ch);
        }
    }
    // Covers both a model that is not known and a name with no character left, so the second of
    // the four identity fields is never empty.
    if (model.isEmpty())
        model = "Unknown";
    return "Voltiqon," + model + ",0," + c.version.toLatin1();
}

// The instrument's identity names the program; the supply's own is asked
// for apart.
std::optional<QByteArray> supplyIdentity(ScpiContext &c)
{
    const std::optional<QString> text = c.instrument.supplyIdentity();
    // An empty text counts as no answer too, so both cases take the failure path that the row
    // marks as R::String.
    if (!text || text->isEmpty())
        return std::nullopt;
    return scpiStringText(text->toLatin1());
}

std::optional<QByteArray> operationComplete(ScpiContext &)
{
    return QByteArray("1");
}

std::optional<QByteArray> eventStatus(ScpiContext &c)
{
    // Reading clears: a second *ESR? straight after the first answers 0.
    return number(c.errors.takeEventStatus());
}

// A socket has no service request line: a client learns of an event by
// reading this byte, its bit 6 set when an enabled summary is.
std::optional<QByteArray> statusByte(ScpiContext &c)
{
    followFreshStatus(c);
    // Uses eventStatus(), not takeEventStatus(), so that asking for the summary leaves the
    // standard events in place for a later *ESR?.
    return number(c.status.statusByte(c.errors.eventStatus(), !c.errors.isEmpty()));
}

// 0 passed; 1 failed, and the queue says why.
std::optional<QByteArray> selfTest(ScpiContext &c)
{
    // A failed test is still an answer, "1", not a missing one. The pushed -240 also sets the
    // execution error bit, so *ESR? then has 16 in its sum.
    if (c.instrument.selfTest())
        return QByteArray("0");
    c.errors.push(scpierror::HardwareError);
    return QByteArray("1");
}

std::optional<QByteArray> nextError(ScpiContext &c)
{
    // On an empty queue pop() gives NoError, so the client reads 0,"No error" and can use that as
    // the end of its reading loop.
    return scpiErrorEntry(c.errors.pop());
}

std::optional<QByteArray> errorCount(ScpiContext &c)
{
    return number(c.errors.size());
}

// Every error in one response, oldest first, the queue left empty.
std::optional<QByteArray> allErrors(ScpiContext &c)
{
    // Only the queue is emptied; the event status keeps its bits until *ESR? or *CLS. Two errors
    // come out as -113,"Undefined header",-222,"Data out of range".
    const QList<int> codes = c.errors.takeAll();
    // Joining no entries would give an empty line, so an empty queue is answered as nextError()
    // answers it.
    if (codes.isEmpty())
        return scpiErrorEntry(scpierror::NoError);
    QList<QByteArray> entries;
    for (int code : codes)
        entries.append(scpiErrorEntry(code));
    return entries.join(',');
}

std::optional<QByteArray> version(ScpiContext &)
{
    // The edition of the SCPI standard, a fixed text that has nothing to do with the program's
    // version in c.version.
    return QByteArray("1999.0");
}

// The status byte as a decimal number: the raw byte could be a line end.
std::optional<QByteArray> supplyStatus(ScpiContext &c)
{
    const std::optional<unsigned char> status = c.instrument.status();
    if (!status)
        return std::nullopt;
    // A status byte of 10, for example, goes out as the two characters "10" instead of a line feed
    // that would end the answer early.
    return QByteArray::number(*status);
}

using F = ScpiHeaderForm;
using P = ScpiParameter;
using Q = ScpiQueryParameter;
using R = ScpiResponse;

} // namespace

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid.
const std::vector<ScpiCommand> &scpiCommands()
{
    // Columns follow ScpiCommand: header, form, parameter, changesSupply, set, query, then the two
    // that may be left to their defaults. A new row that alters the supply needs true in the
    // fourth column, or the lock on sets will not hold it back. Supply rows come apart as set and
    // request because "VSET1:" and "VSET1?" are different spellings.
    static const std::vector<ScpiCommand> commands = {
        {"*IDN", F::Tree, P::None, false, nullptr, identity},
        {"*RST", F::Tree, P::None, true, reset, nullptr},
        {"*CLS", F::Tree, P::None, false, clearStatus, nullptr},
        {"*OPC", F::Tree, P::None, false, operationCompleteEvent, operationComplete},
        {"*WAI", F::Tree, P::None, false, waitToContinue, nullptr},
        {"*ESE", F::Tree, P::ByteMask, false, setEventStatusEnable, eventStatusEnable},
        {"*ESR", F::Tree, P::None, false, nullptr, eventStatus},
        {"*SRE", F::Tree, P::ByteMask, false, setServiceRequestEnable, serviceRequestEnable},
        {"*STB", F::Tree, P::None, false, nullptr, statusByte},
        {"*TST", F::Tree, P::None, false, nullptr, selfTest},
        {"*SAV", F::Tree, P::Memory, true, saveMemory, nullptr},
        {"*RCL", F::Tree, P::Recall, true, recallMemory, nullptr},
        {"[SOURce#:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", F::Tree, P::Volts, true, setVoltage, voltageSetting,
         Q::Bound},
        {"[SOURce#:]CURRent[:LEVel][:IMMediate][:AMPLitude]", F::Tree, P::Amps, true, setCurrent, currentSetting,
         Q::Bound},
        {"MEASure#[:SCALar]:VOLTage[:DC]", F::Tree, P::None, false, nullptr, measuredVoltage, Q::VoltsRange},
        {"MEASure#[:SCALar]:CURRent[:DC]", F::Tree, P::None, false, nullptr, measuredCurrent, Q::AmpsRange},
        {"MEASure#[:SCALar]:POWer[:DC]", F::Tree, P::None, false, nullptr, measuredPower, Q::WattsRange},
        {"OUTPut#[:STATe]", F::Tree, P::Boolean, true, setOutput, outputState},
        {"[SOURce#:]VOLTage:PROTection:STATe", F::Tree, P::Boolean, true, setOverVoltageProtection,
         overVoltageProtectionState},
        {"[SOURce#:]CURRent:PROTection:STATe", F::Tree, P::Boolean, true, setOverCurrentProtection,
         overCurrentProtectionState},
        {"SYSTem:BEEPer:STATe", F::Tree, P::Boolean, true, setBeep, beepState},
        {"SYSTem:ERRor[:NEXT]", F::Tree, P::None, false, nullptr, nextError},
        {"SYSTem:ERRor:COUNt", F::Tree, P::None, false, nullptr, errorCount},
        {"SYSTem:ERRor:ALL", F::Tree, P::None, false, nullptr, allErrors},
        {"SYSTem:VERSion", F::Tree, P::None, false, nullptr, version},
        {"SYSTem:SUPPly:IDENtity", F::Tree, P::None, false, nullptr, supplyIdentity, Q::None, R::String},
        {"SYSTem:REMote", F::Tree, P::None, false, remoteOrLocal, nullptr},
        {"SYSTem:LOCal", F::Tree, P::None, false, remoteOrLocal, nullptr},
        {"SYSTem:RWLock", F::Tree, P::None, false, remoteOrLocal, nullptr},
        {"STATus:OPERation[:EVENt]", F::Tree, P::None, false, nullptr, operationEvent},
        {"STATus:OPERation:CONDition", F::Tree, P::None, false, nullptr, operationCondition},
        {"STATus:OPERation:ENABle", F::Tree, P::RegisterMask, false, setOperationEnable, operationEnable},
        {"STATus:QUEStionable[:EVENt]", F::Tree, P::None, false, nullptr, questionableEvent},
        {"STATus:QUEStionable:CONDition", F::Tree, P::None, false, nullptr, questionableCondition},
        {"STATus:QUEStionable:ENABle", F::Tree, P::RegisterMask, false, setQuestionableEnable, questionableEnable},
        {"STATus:PRESet", F::Tree, P::None, false, presetStatus, nullptr},
        {"VSET1:", F::Supply, P::Volts, true, setVoltage, nullptr},
        {"ISET1:", F::Supply, P::Amps, true, setCurrent, nullptr},
        {"VSET1?", F::Supply, P::None, false, nullptr, voltageSetting},
        {"ISET1?", F::Supply, P::None, false, nullptr, currentSetting},
        {"VOUT1?", F::Supply, P::None, false, nullptr, measuredVoltage},
        {"IOUT1?", F::Supply, P::None, false, nullptr, measuredCurrent},
        {"STATUS?", F::Supply, P::None, false, nullptr, supplyStatus},
        {"OUT", F::Supply, P::Boolean, true, setOutput, nullptr},
        {"OVP", F::Supply, P::Boolean, true, setOverVoltageProtection, nullptr},
        {"OCP", F::Supply, P::Boolean, true, setOverCurrentProtection, nullptr},
        {"BEEP", F::Supply, P::Boolean, true, setBeep, nullptr},
        {"SAV", F::Supply, P::Memory, true, saveMemory, nullptr},
        {"RCL", F::Supply, P::Recall, true, recallMemory, nullptr},
    };
    return commands;
}

// Cuts the pattern afresh on each call and keeps nothing. For "SOUR2" and "VOLT" against the
// voltage header, taking SOURce gives a bad suffix and leaving it out gives No, so the result is
// SuffixOutOfRange.
ScpiHeaderMatch scpiHeaderMatch(const char *pattern, const QList<QByteArray> &nodes)
{
    return nodesMatch(patternNodes(pattern), 0, nodes, 0);
}
