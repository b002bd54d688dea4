#include "core/sequences/stopconditions.h"

#include "core/sequences/logfile.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
#include "core/text/numbertext.h"

namespace {

// Samples fall on their schedule to within its jitter: a time below that
// falls short by no more than this has lasted its whole time.
const double scheduleJitterS = 0.05;

QString seconds(double value)
{
    return generalText(value) + QStringLiteral(" s");
}

QString reasonText(LogEnd end, const StopConditions &conditions)
{
    switch (end) {
    case LogEnd::Running:
        return QString();
    case LogEnd::DurationOver:
        return QStringLiteral("time elapsed ") + seconds(conditions.time.value);
    case LogEnd::CannotWrite:
        return QStringLiteral("cannot write");
    case LogEnd::CurrentBelow: {
        QString text = QStringLiteral("current below %1 A").arg(ampereDisplayText(conditions.currentBelow.value));
        if (conditions.currentBelowForS > 0.0)
            text += QStringLiteral(" for ") + seconds(conditions.currentBelowForS);
        return text;
    }
    case LogEnd::VoltageAbove:
        return QStringLiteral("voltage above %1 V").arg(voltDisplayText(conditions.voltageAbove.value));
    case LogEnd::VoltageBelow:
        return QStringLiteral("voltage below %1 V").arg(voltDisplayText(conditions.voltageBelow.value));
    case LogEnd::ChargeReached:
        return QStringLiteral("charge reached ") + chargeText(conditions.charge.value);
    case LogEnd::EnergyReached:
        return QStringLiteral("energy reached ") + energyText(conditions.energy.value);
    }
    return QString();
}

} // namespace

qint64 durationMsOf(const StopConditions &conditions)
{
    if (!conditions.time.on || !(conditions.time.value > 0.0))
        return 0;
    // Any positive time is a duration; beyond a million years it is as good as none.
    return qMax<qint64>(1, qRound64(qMin(conditions.time.value, 3.2e13) * 1000.0));
}

LogEnd metCondition(const StopConditions &conditions, const LogSample &sample, std::optional<double> *lowSinceS)
{
    const StopLimit &low = conditions.currentBelow;
    bool currentLowLongEnough = false;
    if (low.on && sample.hasAmps) {
        if (sample.amps < low.value) {
            if (!*lowSinceS)
                *lowSinceS = sample.elapsedS;
            currentLowLongEnough = sample.elapsedS - **lowSinceS >= conditions.currentBelowForS - scheduleJitterS;
        } else {
            lowSinceS->reset();
        }
    }
    if (currentLowLongEnough)
        return LogEnd::CurrentBelow;
    if (sample.hasVolts && conditions.voltageAbove.on && sample.volts > conditions.voltageAbove.value)
        return LogEnd::VoltageAbove;
    if (sample.hasVolts && conditions.voltageBelow.on && sample.volts < conditions.voltageBelow.value)
        return LogEnd::VoltageBelow;
    // The sums grow only from samples with both readings.
    const bool measured = sample.hasVolts && sample.hasAmps;
    if (measured && conditions.charge.on && sample.chargeAh >= conditions.charge.value)
        return LogEnd::ChargeReached;
    if (measured && conditions.energy.on && sample.energyWh >= conditions.energy.value)
        return LogEnd::EnergyReached;
    return LogEnd::Running;
}

QString stopText(LogEnd end, const StopConditions &conditions, const RunFigures &figures, const QString &writeError,
                 const QString &note)
{
    QString text = end == LogEnd::Running ? QStringLiteral("Stopped by hand")
                                          : QStringLiteral("Stopped: ") + reasonText(end, conditions);
    if (end == LogEnd::CannotWrite && !writeError.isEmpty())
        text += QStringLiteral(" (%1)").arg(writeError);
    if (!note.isEmpty())
        text += QStringLiteral("; ") + note;
    text += QStringLiteral("; %1, %2, %3")
                .arg(runTimeText(figures.elapsedS), chargeText(figures.chargeAh), energyText(figures.energyWh));
    if (figures.unmeasuredS >= 1.0)
        text += QStringLiteral(", %1 without readings").arg(runTimeText(figures.unmeasuredS));
    return text;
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
