#include "core/remote/scpicommands.h"

#include "core/link/commandtext.h"
#include "core/remote/scpierrorqueue.h"
#include "core/remote/scpiinstrument.h"
#include "core/remote/scpitext.h"

#include <cmath>

namespace {

struct PatternNode
{
    QByteArray longForm;
    QByteArray shortForm;
    bool optional;
};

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
            while (end < text.size() && text.at(end) != ':' && text.at(end) != '[')
                ++end;
        }
        QByteArray node = optional ? text.mid(at + 1, end - at - 1) : text.mid(at, end - at);
        at = optional ? end + 1 : end;
        while (node.startsWith(':'))
            node.remove(0, 1);
        while (node.endsWith(':'))
            node.chop(1);
        QByteArray shortForm;
        for (char c : node) {
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*')
                shortForm.append(c);
        }
        nodes.push_back({node.toUpper(), shortForm, optional});
    }
    return nodes;
}

bool nodesMatch(const std::vector<PatternNode> &pattern, size_t p, const QList<QByteArray> &written, int w)
{
    if (p == pattern.size())
        return w == written.size();
    const PatternNode &node = pattern[p];
    if (w < written.size()) {
        const QByteArray upper = written.at(w).toUpper();
        if ((upper == node.longForm || upper == node.shortForm) && nodesMatch(pattern, p + 1, written, w + 1))
            return true;
    }
    return node.optional && nodesMatch(pattern, p + 1, written, w);
}

// A reading goes out only as the supply gave it; a value that is not a finite
// number is no reading.
std::optional<QByteArray> reading(std::optional<double> value, QByteArray (*text)(double))
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return text(*value);
}

std::optional<QByteArray> statusBitReading(ScpiContext &context, int bit)
{
    const std::optional<unsigned char> status = context.instrument.status();
    if (!status)
        return std::nullopt;
    return QByteArray((*status & bit) ? "1" : "0");
}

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

bool saveMemory(ScpiContext &c, double number)
{
    return c.instrument.saveMemory(static_cast<int>(number));
}

bool recallMemory(ScpiContext &c, double number)
{
    return c.instrument.recallMemory(static_cast<int>(number));
}

bool reset(ScpiContext &c, double)
{
    return c.instrument.reset();
}

bool clearStatus(ScpiContext &c, double)
{
    c.errors.clear();
    return true;
}

// The model's name stands in a comma-separated identity: only the printable
// characters that cannot break that form pass.
std::optional<QByteArray> identity(ScpiContext &c)
{
    QByteArray model;
    if (const std::optional<QString> name = c.instrument.model()) {
        for (char ch : name->toLatin1()) {
            if (ch > ' ' && ch < 0x7f && ch != ',' && ch != ';')
                model.append(ch);
        }
    }
    if (model.isEmpty())
        model = "Unknown";
    return "Voltiqon," + model + ",0," + c.version.toLatin1();
}

// The instrument's identity names the program; the supply's own is asked
// for apart.
std::optional<QByteArray> supplyIdentity(ScpiContext &c)
{
    const std::optional<QString> text = c.instrument.supplyIdentity();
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
    return QByteArray::number(c.errors.takeEventStatus());
}

// Bit 2: an error is waiting in the queue.
std::optional<QByteArray> statusByte(ScpiContext &c)
{
    return QByteArray::number(c.errors.isEmpty() ? 0 : 0x04);
}

// 0 passed; 1 failed, and the queue says why.
std::optional<QByteArray> selfTest(ScpiContext &c)
{
    if (c.instrument.selfTest())
        return QByteArray("0");
    c.errors.push(scpierror::HardwareError);
    return QByteArray("1");
}

std::optional<QByteArray> nextError(ScpiContext &c)
{
    return scpiErrorEntry(c.errors.pop());
}

std::optional<QByteArray> version(ScpiContext &)
{
    return QByteArray("1999.0");
}

// The status byte as a decimal number: the raw byte could be a line end.
std::optional<QByteArray> supplyStatus(ScpiContext &c)
{
    const std::optional<unsigned char> status = c.instrument.status();
    if (!status)
        return std::nullopt;
    return QByteArray::number(*status);
}

using F = ScpiHeaderForm;
using P = ScpiParameter;

} // namespace

const std::vector<ScpiCommand> &scpiCommands()
{
    static const std::vector<ScpiCommand> commands = {
        {"*IDN", F::Tree, P::None, false, nullptr, identity},
        {"*RST", F::Tree, P::None, true, reset, nullptr},
        {"*CLS", F::Tree, P::None, false, clearStatus, nullptr},
        {"*OPC", F::Tree, P::None, false, nullptr, operationComplete},
        {"*ESR", F::Tree, P::None, false, nullptr, eventStatus},
        {"*STB", F::Tree, P::None, false, nullptr, statusByte},
        {"*TST", F::Tree, P::None, false, nullptr, selfTest},
        {"*SAV", F::Tree, P::Memory, true, saveMemory, nullptr},
        {"*RCL", F::Tree, P::Recall, true, recallMemory, nullptr},
        {"[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", F::Tree, P::Volts, true, setVoltage, voltageSetting},
        {"[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]", F::Tree, P::Amps, true, setCurrent, currentSetting},
        {"MEASure[:SCALar]:VOLTage[:DC]", F::Tree, P::None, false, nullptr, measuredVoltage},
        {"MEASure[:SCALar]:CURRent[:DC]", F::Tree, P::None, false, nullptr, measuredCurrent},
        {"MEASure[:SCALar]:POWer[:DC]", F::Tree, P::None, false, nullptr, measuredPower},
        {"OUTPut[:STATe]", F::Tree, P::Boolean, true, setOutput, outputState},
        {"[SOURce:]VOLTage:PROTection:STATe", F::Tree, P::Boolean, true, setOverVoltageProtection, nullptr},
        {"[SOURce:]CURRent:PROTection:STATe", F::Tree, P::Boolean, true, setOverCurrentProtection, nullptr},
        {"SYSTem:BEEPer:STATe", F::Tree, P::Boolean, true, setBeep, nullptr},
        {"SYSTem:ERRor[:NEXT]", F::Tree, P::None, false, nullptr, nextError},
        {"SYSTem:VERSion", F::Tree, P::None, false, nullptr, version},
        {"SYSTem:SUPPly:IDENtity", F::Tree, P::None, false, nullptr, supplyIdentity},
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

bool scpiHeaderMatches(const char *pattern, const QList<QByteArray> &nodes)
{
    return nodesMatch(patternNodes(pattern), 0, nodes, 0);
}
