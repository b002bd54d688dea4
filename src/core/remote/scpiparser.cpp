#include "core/remote/scpiparser.h"

#include "core/remote/scpicommands.h"
#include "core/remote/scpiinstrument.h"
#include "core/remote/scpitext.h"
#include "core/remote/scpivalue.h"

#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace {

// A TAB is white space as a blank is; every other control byte is refused.
bool printable(const QByteArray &line)
{
    for (char c : line) {
        if ((c < 0x20 && c != '\t') || c > 0x7e)
            return false;
    }
    return true;
}

// What a query that gets no answer of its own answers, in the form the
// client reads it in.
QByteArray failedAnswer(const ScpiCommand *command)
{
    if (command && command->response == ScpiResponse::String)
        return scpiStringText({});
    return scpiNotANumber();
}

std::optional<ScpiUnit> rangeUnit(ScpiQueryParameter parameter)
{
    switch (parameter) {
    case ScpiQueryParameter::VoltsRange:
        return ScpiUnit::Volts;
    case ScpiQueryParameter::AmpsRange:
        return ScpiUnit::Amps;
    case ScpiQueryParameter::WattsRange:
        return ScpiUnit::Watts;
    case ScpiQueryParameter::None:
    case ScpiQueryParameter::Bound:
        break;
    }
    return std::nullopt;
}

QByteArray headerOf(const QByteArray &unit)
{
    const int blank = unit.indexOf(' ');
    return blank < 0 ? unit : unit.left(blank);
}

// Whether the client waits for an answer to the unit: so that it never hangs,
// even a malformed query ("VOLT?X", a control byte after the "?") gets one.
bool awaitsAnswer(const QByteArray &unit)
{
    return headerOf(unit.trimmed()).contains('?');
}

// The value glued to one of the supply's own commands: digits and a point
// for a number, one digit for a switch or a memory. Anything else is not
// that command, so "OUTP ON" is never taken for "OUT".
bool supplyValueShape(const QByteArray &rest, ScpiParameter parameter)
{
    switch (parameter) {
    case ScpiParameter::None:
        return rest.isEmpty();
    case ScpiParameter::Volts:
    case ScpiParameter::Amps:
        for (char c : rest) {
            if ((c < '0' || c > '9') && c != '.')
                return false;
        }
        return true;
    case ScpiParameter::Boolean:
    case ScpiParameter::Memory:
    case ScpiParameter::Recall:
        return rest.size() == 1 && rest.at(0) >= '0' && rest.at(0) <= '9';
    case ScpiParameter::ByteMask:
    case ScpiParameter::RegisterMask:
        break; // no command of the supply's own takes one
    }
    return false;
}

} // namespace

ScpiParser::ScpiParser(ScpiInstrument &instrument, QString version)
    : instrument(instrument)
    , version(std::move(version))
    , statusRegisters(instrument.conditions())
{ }

QList<QByteArray> ScpiParser::handleLine(const QByteArray &line)
{
    LineRun run = beginLine(line);
    while (!run.done())
        handleNext(run);
    return answerOf(run);
}

ScpiParser::LineRun ScpiParser::beginLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    LineRun run;
    int refused = 0;
    if (line.size() > MaxLineLength)
        refused = scpierror::TooMuchData;
    else if (!printable(line))
        refused = scpierror::SyntaxError;
    if (refused)
        errorQueue.push(refused);
    run.units = line.replace('\t', ' ').split(';');
    run.failed = refused != 0;
    passOver(run);
    return run;
}

void ScpiParser::handleNext(LineRun &run)
{
    passOver(run);
    if (run.done())
        return;
    const QByteArray &unit = run.units.at(run.next++);
    const bool query = awaitsAnswer(unit);
    const Match found = match(unit.trimmed(), run.path);
    const Outcome outcome
        = found.error ? Outcome{found.error, {}} : this->run(*found.command, found.query, found.parameter);
    if (outcome.error) {
        errorQueue.push(outcome.error);
        run.failed = true;
        if (query)
            run.responses.append(failedAnswer(found.command));
    } else if (query) {
        run.responses.append(outcome.response);
    }
    passOver(run);
}

// What calls nothing is passed over at once, so that a run is done as soon
// as its last call is: blank units, and every unit after an error, which
// only answers if it is a query.
void ScpiParser::passOver(LineRun &run)
{
    while (!run.done()) {
        const QByteArray &unit = run.units.at(run.next);
        if (run.failed) {
            if (awaitsAnswer(unit))
                run.responses.append(failedAnswer(match(unit.trimmed(), run.path).command));
        } else if (!unit.trimmed().isEmpty()) {
            return;
        }
        ++run.next;
    }
}

QList<QByteArray> ScpiParser::answerOf(const LineRun &run)
{
    if (run.responses.isEmpty())
        return {};
    return {run.responses.join(';')};
}

QList<QByteArray> ScpiParser::refuseOverLongLine(bool asked)
{
    errorQueue.push(scpierror::TooMuchData);
    if (!asked)
        return {};
    return {scpiNotANumber()};
}

ScpiParser::Match ScpiParser::match(const QByteArray &unit, QList<QByteArray> &path)
{
    for (const ScpiCommand &command : scpiCommands()) {
        if (command.form != ScpiHeaderForm::Supply || !unit.startsWith(command.header))
            continue;
        const QByteArray rest = unit.mid(qstrlen(command.header));
        if (!supplyValueShape(rest, command.parameter))
            continue;
        return {&command, command.query != nullptr, rest, 0};
    }

    const QByteArray header = headerOf(unit);
    static const QRegularExpression headerForm(
        QStringLiteral("^(\\*[A-Za-z]+|:?[A-Za-z][A-Za-z0-9_]*(:[A-Za-z][A-Za-z0-9_]*)*)\\??$"));
    if (!headerForm.match(QString::fromLatin1(header)).hasMatch())
        return {nullptr, false, {}, scpierror::SyntaxError};
    const bool query = header.endsWith('?');
    QByteArray name = query ? header.chopped(1) : header;

    QList<QByteArray> nodes;
    const bool common = name.startsWith('*');
    if (common) {
        nodes = {name};
    } else {
        const bool fromRoot = name.startsWith(':');
        if (fromRoot)
            name.remove(0, 1);
        nodes = (fromRoot ? QList<QByteArray>() : path) + name.split(':');
    }
    int error = scpierror::UndefinedHeader;
    for (const ScpiCommand &command : scpiCommands()) {
        if (command.form != ScpiHeaderForm::Tree || !(query ? command.query != nullptr : command.set != nullptr))
            continue;
        const ScpiHeaderMatch matched = scpiHeaderMatch(command.header, nodes);
        if (matched == ScpiHeaderMatch::SuffixOutOfRange)
            error = scpierror::HeaderSuffixOutOfRange;
        if (matched != ScpiHeaderMatch::Yes)
            continue;
        // A common command leaves the path where it was.
        if (!common)
            path = nodes.mid(0, nodes.size() - 1);
        return {&command, query, unit.mid(header.size()).trimmed(), 0};
    }
    return {nullptr, query, {}, error};
}

ScpiParser::Outcome ScpiParser::run(const ScpiCommand &command, bool query, const QByteArray &parameter)
{
    ScpiContext context{instrument, errorQueue, statusRegisters, version};
    if (query) {
        bool answered = false;
        const Outcome checked = queryParameter(command, parameter, &answered);
        if (checked.error || answered)
            return checked;
        const std::optional<QByteArray> response = command.query(context);
        if (!response)
            return {scpierror::HardwareError, {}};
        return {0, *response};
    }
    double value = 0.0;
    const Outcome checked = parameterValue(command, parameter, &value);
    if (checked.error)
        return checked;
    if (command.changesSupply && instrument.setsLocked())
        return {scpierror::SettingsConflict, {}};
    if (!command.set(context, value))
        return {scpierror::HardwareError, {}};
    return {};
}

// A query's parameter, checked before any call; a bound is answered here
// from the limits in force now, which the checks of a set use too.
ScpiParser::Outcome ScpiParser::queryParameter(const ScpiCommand &command, const QByteArray &parameter, bool *answered)
{
    if (parameter.isEmpty())
        return {};
    if (command.queryParameter == ScpiQueryParameter::None)
        return {scpierror::CommandError, {}};
    if (parameter.contains(','))
        return {scpierror::ParameterNotAllowed, {}};
    if (const std::optional<ScpiUnit> unit = rangeUnit(command.queryParameter)) {
        if (!parseScpiNumber(parameter, *unit))
            return {scpierror::DataTypeError, {}};
        return {};
    }
    const bool volts = command.parameter == ScpiParameter::Volts;
    const std::optional<ScpiNumber> bound = parseScpiNumber(parameter, volts ? ScpiUnit::Volts : ScpiUnit::Amps);
    if (!bound || bound->kind == ScpiNumber::Value)
        return {scpierror::DataTypeError, {}};
    double value = 0.0;
    if (bound->kind == ScpiNumber::Maximum)
        value = volts ? instrument.voltageLimit() : instrument.currentLimit();
    if (!std::isfinite(value))
        return {scpierror::HardwareError, {}};
    *answered = true;
    return {0, volts ? scpiVoltsText(value) : scpiAmpsText(value)};
}

// The same checks for every value, whichever command carries it, before any
// call: the form of the parameter, then its range.
ScpiParser::Outcome ScpiParser::parameterValue(const ScpiCommand &command, const QByteArray &parameter, double *value)
{
    if (command.parameter == ScpiParameter::None)
        return {parameter.isEmpty() ? 0 : scpierror::CommandError, {}};
    if (parameter.isEmpty())
        return {scpierror::MissingParameter, {}};
    if (parameter.contains(','))
        return {scpierror::ParameterNotAllowed, {}};
    switch (command.parameter) {
    case ScpiParameter::None:
        break;
    case ScpiParameter::Volts:
    case ScpiParameter::Amps: {
        const bool volts = command.parameter == ScpiParameter::Volts;
        const std::optional<ScpiNumber> number = parseScpiNumber(parameter, volts ? ScpiUnit::Volts : ScpiUnit::Amps);
        if (!number)
            return {scpierror::DataTypeError, {}};
        const double limit = volts ? instrument.voltageLimit() : instrument.currentLimit();
        *value = number->kind == ScpiNumber::Maximum ? limit : number->kind == ScpiNumber::Value ? number->value : 0.0;
        // Written so that a limit that is not a number admits nothing.
        if (!(*value >= 0.0 && *value <= limit))
            return {scpierror::DataOutOfRange, {}};
        break;
    }
    case ScpiParameter::Boolean: {
        const std::optional<bool> on = parseScpiBoolean(parameter);
        if (!on)
            return {scpierror::DataTypeError, {}};
        *value = *on ? 1.0 : 0.0;
        break;
    }
    case ScpiParameter::Memory:
    case ScpiParameter::Recall:
    case ScpiParameter::ByteMask:
    case ScpiParameter::RegisterMask: {
        const std::optional<int> number = parseScpiInteger(parameter);
        if (!number)
            return {scpierror::DataTypeError, {}};
        const bool memory = command.parameter == ScpiParameter::Memory || command.parameter == ScpiParameter::Recall;
        const int lowest = memory ? FirstMemory : 0;
        const int highest = memory                         ? LastMemory
            : command.parameter == ScpiParameter::ByteMask ? ScpiStatusRegisters::ByteEnableMax
                                                           : ScpiStatusRegisters::RegisterEnableMax;
        if (*number < lowest || *number > highest)
            return {scpierror::DataOutOfRange, {}};
        // A memory may hold more than a unit of unknown rating takes.
        if (command.parameter == ScpiParameter::Recall && !instrument.recallAllowed())
            return {scpierror::DataOutOfRange, {}};
        *value = *number;
        break;
    }
    }
    return {};
}
