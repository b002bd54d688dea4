/*
 * Reads a command's parameter text into a number, a boolean or an integer. Nothing means the text
 * has the wrong form; a number too large still comes back, as infinity or INT_MAX, so that the
 * caller's range check refuses it as out of range and not as a wrong type. The limits themselves
 * are the caller's concern.
 */
#include "core/remote/scpivalue.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace {

// The number is divided first, then multiplied, and the factor not needed is 1.0: 2 KV is 2 / 1 *
// 1000 = 2000 volts.
struct Suffix
{
    const char *text;
    ScpiUnit unit;
    double divisor;
    double multiplier;
};

// A milli or micro suffix divides, so that 500 MV is exactly the 0.5 that
// "0.5" gives. MA is the milliampere a power supply's user means, not the
// megaampere of the strict suffix rules.
const Suffix suffixes[] = {
    {"V", ScpiUnit::Volts, 1.0, 1.0}, {"MV", ScpiUnit::Volts, 1000.0, 1.0}, {"KV", ScpiUnit::Volts, 1.0, 1000.0},
    {"A", ScpiUnit::Amps, 1.0, 1.0},  {"MA", ScpiUnit::Amps, 1000.0, 1.0},  {"UA", ScpiUnit::Amps, 1000000.0, 1.0},
    {"W", ScpiUnit::Watts, 1.0, 1.0},
};

struct Keyword
{
    const char *shortForm;
    const char *longForm;
    ScpiNumber::Kind kind;
};

const Keyword keywords[] = {
    {"MIN", "MINIMUM", ScpiNumber::Minimum},
    {"MAX", "MAXIMUM", ScpiNumber::Maximum},
    {"DEF", "DEFAULT", ScpiNumber::Default},
};

} // namespace

std::optional<ScpiNumber> parseScpiNumber(const QByteArray &text, ScpiUnit unit)
{
    const QByteArray upper = text.trimmed().toUpper();
    for (const Keyword &keyword : keywords) {
        // The 0.0 is no result: the caller has to look at the kind and put in its own limit.
        if (upper == keyword.shortForm || upper == keyword.longForm)
            return ScpiNumber{keyword.kind, 0.0};
    }
    // Group 1 is the number, group 2 the suffix. "5." and ".5" both fit, a point alone does not.
    // Capitals suffice, as the text is already in upper case.
    static const QRegularExpression form(
        QStringLiteral("^([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:E[+-]?[0-9]+)?) ?([A-Z]*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(upper));
    if (!match.hasMatch())
        return std::nullopt;
    double divisor = 1.0;
    double multiplier = 1.0;
    const QString suffix = match.captured(2);
    if (!suffix.isEmpty()) {
        bool known = false;
        for (const Suffix &candidate : suffixes) {
            // The unit has to agree too, so "5 A" read as volts finds no entry and gives nothing.
            if (candidate.unit == unit && suffix == QLatin1String(candidate.text)) {
                divisor = candidate.divisor;
                multiplier = candidate.multiplier;
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
    }
    bool ok = false;
    double value = match.captured(1).toLatin1().toDouble(&ok);
    // The form is a number; one the double cannot hold is out of every range.
    if (!ok || !std::isfinite(value))
        value = HUGE_VAL;
    // Infinity stays infinite through the scaling, so a small suffix cannot bring it back into
    // range.
    return ScpiNumber{ScpiNumber::Value, value / divisor * multiplier};
}

std::optional<bool> parseScpiBoolean(const QByteArray &text)
{
    const QByteArray upper = text.trimmed().toUpper();
    if (upper == "ON" || upper == "1")
        return true;
    if (upper == "OFF" || upper == "0")
        return false;
    return std::nullopt;
}

std::optional<int> parseScpiInteger(const QByteArray &text)
{
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    for (char c : digits) {
        // A sign is refused as well: "-1" gives nothing, not a number below the range.
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : INT_MAX;
}
