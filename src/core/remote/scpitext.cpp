/*
 * Writes values as response text with a fixed number of decimals, and takes responses apart again
 * on the client's side. scpiNumberOf and scpiStringOf check the whole form before they give a
 * value, so a malformed response yields nothing rather than a part of it. The no-number answer is
 * recognised by its size, not its spelling.
 */
#include "core/remote/scpitext.h"

#include <cmath>

QByteArray scpiVoltsText(double volts)
{
    return QByteArray::number(volts, 'f', 2);
}

QByteArray scpiAmpsText(double amps)
{
    return QByteArray::number(amps, 'f', 3);
}

QByteArray scpiWattsText(double watts)
{
    return QByteArray::number(watts, 'f', 3);
}

QByteArray scpiNotANumber()
{
    return QByteArrayLiteral("9.91E37");
}

QByteArray scpiStringText(const QByteArray &text)
{
    QByteArray quoted("\"");
    for (char c : text) {
        // Where char is signed, bytes above 0x7f are negative and fail the first test; where it is
        // unsigned, they fail the second.
        if (c < ' ' || c > '~')
            continue;
        quoted.append(c);
        if (c == '"')
            quoted.append('"');
    }
    return quoted + '"';
}

namespace {

bool decimalNumberText(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e'))
            return false;
    }
    return true;
}

} // namespace

std::optional<double> scpiNumberOf(const QByteArray &response)
{
    bool ok = false;
    const double value = response.toDouble(&ok);
    // Any value as large as the one that stands for no number is none.
    if (!decimalNumberText(response) || !ok || !std::isfinite(value) || std::fabs(value) >= 9.9e37)
        return std::nullopt;
    return value;
}

std::optional<QByteArray> scpiStringOf(const QByteArray &response)
{
    // A lone quote both starts and ends with one, hence the length test. Two quotes give an empty
    // text, not nothing.
    if (response.size() < 2 || !response.startsWith('"') || !response.endsWith('"'))
        return std::nullopt;
    const QByteArray inner = response.mid(1, response.size() - 2);
    QByteArray text;
    for (int i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == '"') {
            // A quote inside stands doubled; a single one ends the string early.
            if (i + 1 >= inner.size() || inner.at(i + 1) != '"')
                return std::nullopt;
            // Steps onto the second quote, so that a doubled pair adds one.
            ++i;
        }
        text.append(inner.at(i));
    }
    return text;
}

std::optional<int> scpiErrorCodeOf(const QByteArray &entry)
{
    const int comma = entry.indexOf(',');
    if (comma <= 0)
        return std::nullopt;
    bool ok = false;
    const int code = entry.left(comma).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return code;
}
