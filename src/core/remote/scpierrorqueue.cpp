/*
 * Keeps a client's errors in a bounded first-in, first-out list, and beside it the standard event
 * bits that those errors set. The two are read apart: taking errors out leaves the bits, and
 * reading the bits leaves the errors, while clear() empties both.
 */
#include "core/remote/scpierrorqueue.h"

namespace {

const char *errorText(int code)
{
    switch (code) {
    case scpierror::NoError:
        return "No error";
    case scpierror::CommandError:
        return "Command error";
    case scpierror::SyntaxError:
        return "Syntax error";
    case scpierror::DataTypeError:
        return "Data type error";
    case scpierror::ParameterNotAllowed:
        return "Parameter not allowed";
    case scpierror::MissingParameter:
        return "Missing parameter";
    case scpierror::UndefinedHeader:
        return "Undefined header";
    case scpierror::HeaderSuffixOutOfRange:
        return "Header suffix out of range";
    case scpierror::SettingsConflict:
        return "Settings conflict";
    case scpierror::DataOutOfRange:
        return "Data out of range";
    case scpierror::TooMuchData:
        return "Too much data";
    case scpierror::HardwareError:
        return "Hardware error";
    case scpierror::QueueOverflow:
        return "Queue overflow";
    }
    return "Error";
}

// The event status bit of an error's class: -1xx command, -2xx execution,
// -3xx device-specific, -4xx query.
int eventStatusBit(int code)
{
    // Each class runs from its hundred down to just before the next: -199 is still a command
    // error, -200 an execution error. NoError sets no bit.
    if (code <= -100 && code > -200)
        return standardevent::CommandError;
    if (code <= -200 && code > -300)
        return standardevent::ExecutionError;
    if (code <= -300 && code > -400)
        return standardevent::DeviceError;
    if (code <= -400 && code > -500)
        return standardevent::QueryError;
    return 0;
}

} // namespace

QByteArray scpiErrorEntry(int code)
{
    return QByteArray::number(code) + ",\"" + errorText(code) + '"';
}

void ScpiErrorQueue::push(int code)
{
    // Set before the size is looked at, so an error's class is recorded even when its entry is
    // lost.
    events |= eventStatusBit(code);
    if (codes.size() < MaxEntries) {
        codes.append(code);
    } else {
        // The 17th error turns the 16th entry into -350 and is not stored itself, so the 15 oldest
        // survive and the size stays 16.
        codes.last() = scpierror::QueueOverflow;
        events |= eventStatusBit(scpierror::QueueOverflow);
    }
}

int ScpiErrorQueue::pop()
{
    return codes.isEmpty() ? scpierror::NoError : codes.takeFirst();
}

void ScpiErrorQueue::clear()
{
    codes.clear();
    events = 0;
}

QList<int> ScpiErrorQueue::takeAll()
{
    QList<int> all;
    // The swap hands over the entries and leaves the queue empty in one step.
    all.swap(codes);
    return all;
}

int ScpiErrorQueue::takeEventStatus()
{
    const int status = events;
    events = 0;
    return status;
}
