#include "core/settings/settingsrules.h"

#include "core/text/numbertext.h"

#include <QByteArray>

int restoreValue(const setting::Whole &rule, const QString &stored)
{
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

namespace {

// Each condition with its place in the conditions.
struct StopSetting
{
    const setting::StopCondition &rule;
    StopLimit StopConditions::*limit;
};

const StopSetting stopSettings[] = {
    {setting::LogStopCurrentBelow, &StopConditions::currentBelow},
    {setting::LogStopVoltageAbove, &StopConditions::voltageAbove},
    {setting::LogStopVoltageBelow, &StopConditions::voltageBelow},
    {setting::LogStopCharge, &StopConditions::charge},
    {setting::LogStopEnergy, &StopConditions::energy},
    {setting::LogStopTime, &StopConditions::time},
};

std::optional<double> restoredNumber(const QString &stored, double low, double high, bool positive)
{
    double value = 0.0;
    const bool valid = positive ? parsePositiveNumber(stored, &value) && value <= high
                                : parseNumberInRange(stored, low, high, &value);
    if (!valid)
        return std::nullopt;
    return value == 0.0 ? 0.0 : value; // "-0" is the 0 it means
}

} // namespace

StopConditions restoreStopConditions(const std::function<QString(const char *key)> &stored)
{
    StopConditions conditions;
    for (const StopSetting &each : stopSettings) {
        const setting::StopCondition &rule = each.rule;
        const std::optional<double> value = restoredNumber(stored(rule.valueKey), rule.low, rule.high, rule.positive);
        conditions.*each.limit = {value && restoreFlag(stored(rule.key)), value.value_or(rule.fallback)};
    }
    const setting::Decimal &forRule = setting::LogStopCurrentBelowFor;
    const std::optional<double> forS = restoredNumber(stored(forRule.key), forRule.low, forRule.high, false);
    conditions.currentBelowForS = forS.value_or(forRule.fallback);
    if (!forS)
        conditions.currentBelow.on = false;
    conditions.outputOff = restoreFlag(stored(setting::LogStopOutputOff));
    return conditions;
}

QVector<QPair<const char *, QString>> stopConditionSettings(const StopConditions &conditions)
{
    QVector<QPair<const char *, QString>> settings;
    for (const StopSetting &each : stopSettings) {
        const StopLimit &limit = conditions.*each.limit;
        settings.append({each.rule.key, storedFlag(limit.on)});
        settings.append({each.rule.valueKey, generalText(limit.value)});
        if (each.limit == &StopConditions::currentBelow)
            settings.append({setting::LogStopCurrentBelowFor.key, generalText(conditions.currentBelowForS)});
    }
    settings.append({setting::LogStopOutputOff, storedFlag(conditions.outputOff)});
    return settings;
}

QByteArray tableCellKey(int row)
{
    return QByteArray(setting::TableCell.key) + QByteArray::number(row);
}
