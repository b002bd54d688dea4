/*
 * Each restore parses the stored text and then holds the result against its rule, so damaged text,
 * which the parsers give as 0, meets the same check as a number out of range.
 */
#include "core/settings/settingsrules.h"

#include "core/text/numbertext.h"

#include <QByteArray>

int restoreValue(const setting::Whole &rule, const QString &stored)
{
    // For Player_EndLine (1 to 100), "x" parses as 0 and "250" as 250; both give the fallback 100.
    const int value = parseWholeNumber(stored);
    return (value < rule.low || value > rule.high) ? rule.fallback : value;
}

double restoreValue(const setting::Decimal &rule, const QString &stored)
{
    const double value = parseDecimal(stored);
    if (value < rule.low || value > rule.high)
        return rule.fallback;
    // "-0" is in range; show it as the 0 it means.
    return value == 0.0 ? 0.0 : value;
}

int restoreValue(const setting::Choice &rule, const QString &stored)
{
    const int value = parseWholeNumber(stored);
    // With a count of 4, damaged text gives 1 and "9" gives 4.
    if (value < 1)
        return 1;
    return value > rule.count ? rule.count : value;
}

QString restoredText(const setting::Whole &rule, const QString &stored)
{
    return QString::number(restoreValue(rule, stored));
}

QString restoredText(const setting::Decimal &rule, const QString &stored)
{
    return generalText(restoreValue(rule, stored));
}

bool restoreFlag(const QString &stored)
{
    return stored == QLatin1String("true");
}

QString storedFlag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

QByteArray tableCellKey(int row)
{
    return QByteArray(setting::TableCell.key) + QByteArray::number(row);
}
