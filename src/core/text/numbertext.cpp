#include "core/text/numbertext.h"

#include <QString>

#include <cmath>

double parseDecimal(const QString &text)
{
    double value = 0.0;
    return parseNumber(text, &value) ? value : 0.0;
}

bool parseNumber(const QString &text, double *value)
{
    bool ok = false;
    const double parsed = text.toDouble(&ok); // C locale: "." only, blanks trimmed
    if (!ok || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

bool parseNumberInRange(const QString &text, double low, double high, double *value)
{
    double parsed = 0.0;
    if (!parseNumber(text, &parsed) || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool parsePositiveNumber(const QString &text, double *value)
{
    double parsed = 0.0;
    if (!parseNumber(text, &parsed) || !(parsed > 0.0))
        return false;
    *value = parsed;
    return true;
}

int parseWholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

QString generalText(double value)
{
    // QString::arg(double) at its defaults is 'g' with six significant digits;
    // the voltage table and the measurement files are written with it.
    return QStringLiteral("%1").arg(value);
}
