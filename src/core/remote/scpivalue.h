// The parameters a client's command may carry: decimal numbers with a unit
// suffix or a keyword, booleans, and memory numbers.
#pragma once

#include <QByteArray>

#include <optional>

enum class ScpiUnit { Volts, Amps, Watts };

struct ScpiNumber
{
    enum Kind { Value, Minimum, Maximum, Default };
    Kind kind = Value;
    // In volts, amperes or watts, whatever suffix the client wrote. Infinite
    // when the text is a number too large for a double.
    double value = 0.0;
};

// "5", "5.0", ".5", "5E-1", "+5", "-1", with an optional suffix of the unit
// ("V", "MV", "KV"; "A", "MA", "UA"; "W"), any case, a blank before it allowed; or
// MIN, MAX, DEF in short or long form. Nothing for any other text, including
// a suffix of another unit.
std::optional<ScpiNumber> parseScpiNumber(const QByteArray &text, ScpiUnit unit);

// ON, OFF, 1, 0 in any case.
std::optional<bool> parseScpiBoolean(const QByteArray &text);

// Decimal digits alone; nothing for anything else. A number too large for an
// int gives INT_MAX, which no range admits.
std::optional<int> parseScpiInteger(const QByteArray &text);
