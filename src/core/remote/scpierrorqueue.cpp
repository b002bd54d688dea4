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
    case scpierror::MissingParameter:
        return "Missing parameter";
    case scpierror::UndefinedHeader:
        return "Undefined header";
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
    if (code <= -100 && code > -200)
        return 0x20;
    if (code <= -200 && code > -300)
        return 0x10;
    if (code <= -300 && code > -400)
        return 0x08;
    if (code <= -400 && code > -500)
        return 0x04;
    return 0;
}

} // namespace

QByteArray scpiErrorEntry(int code)
{
    return QByteArray::number(code) + ",\"" + errorText(code) + '"';
}

void ScpiErrorQueue::push(int code)
{
    eventStatus |= eventStatusBit(code);
    if (codes.size() < MaxEntries)
        codes.append(code);
    else
        codes.last() = scpierror::QueueOverflow;
}

int ScpiErrorQueue::pop()
{
    return codes.isEmpty() ? scpierror::NoError : codes.takeFirst();
}

void ScpiErrorQueue::clear()
{
    codes.clear();
    eventStatus = 0;
}

int ScpiErrorQueue::takeEventStatus()
{
    const int status = eventStatus;
    eventStatus = 0;
    return status;
}
