/*
 * Parses, tests, words and stores the limits that can end a log run. Typed text goes through
 * parseStopValue() and setStopValue() into a StopConditions; stored text gets there through
 * restoreStopConditions(), which uses the same parsing. metCondition() then takes one sample at a
 * time, and the only thing remembered between samples is lowSinceS, which the caller holds and
 * hands back with the next sample. The run's duration is not tested there but given out by
 * durationMsOf(). stopText() turns the resulting LogEnd and the figures into the message.
 */
#include "core/sequences/stopconditions.h"

#include "core/sequences/logfile.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
#include "core/text/numbertext.h"

#include <cmath>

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
        // A time of 0 ends the run at the first low reading, so no "for 0 s" is added.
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

const StopValueRule stopValueRules[7] = {
    {StopValue::CurrentBelow, "Current below", "--stop-current-below", "A"},
    {StopValue::CurrentBelowFor, "Current below, for", "--stop-current-below", "s"},
    {StopValue::VoltageAbove, "Voltage above", "--stop-voltage-above", "V"},
    {StopValue::VoltageBelow, "Voltage below", "--stop-voltage-below", "V"},
    {StopValue::Charge, "Charge reached", "--stop-charge", "Ah"},
    {StopValue::Energy, "Energy reached", "--stop-energy", "Wh"},
    {StopValue::Time, "Time elapsed", "--duration", "s"},
};

const StopValueRule &stopValueRule(StopValue which)
{
    for (const StopValueRule &rule : stopValueRules) {
        if (rule.which == which)
            return rule;
    }
    return stopValueRules[0];
}

namespace {

// These need a value above 0: a charge or energy of 0 would be met by the first sample with both
// readings, and durationMsOf() returns 0 for "no duration".
bool aboveZero(StopValue which)
{
    return which == StopValue::Charge || which == StopValue::Energy || which == StopValue::Time;
}

// The most a value from 0 may be.
double mostOf(StopValue which, const SetLimits &limits)
{
    switch (which) {
    case StopValue::CurrentBelow:
        return limits.amps;
    case StopValue::VoltageAbove:
    case StopValue::VoltageBelow:
        return limits.volts;
    default:
        return stopValueMost;
    }
}

} // namespace

bool parseStopValue(StopValue which, const QString &text, const SetLimits &limits, double *value)
{
    double parsed = 0.0;
    // The limits bound only volts and amperes; the other kinds stop at stopValueMost. Parsing into
    // a local keeps the caller's value untouched on failure.
    const bool valid = aboveZero(which) ? parsePositiveNumber(text, &parsed) && parsed <= stopValueMost
                                        : parseNumberInRange(text, 0.0, mostOf(which, limits), &parsed);
    if (!valid)
        return false;
    *value = parsed == 0.0 ? 0.0 : parsed;
    return true;
}

QString stopValueProblem(StopValue which, const SetLimits &limits)
{
    const QString unit = QString::fromLatin1(stopValueRule(which).unit);
    if (aboveZero(which))
        return QStringLiteral("not a number above 0 (%1)").arg(unit);
    const double most = mostOf(which, limits);
    // With no real upper bound, as for the time below or an infinite limit, the message leaves the
    // maximum out instead of showing 1e12 or infinity.
    if (most == stopValueMost || std::isinf(most))
        return QStringLiteral("not a number from 0 (%1)").arg(unit);
    return QStringLiteral("not a number from 0 to %1 (%2)").arg(generalText(most), unit);
}

void setStopValue(StopConditions *conditions, StopValue which, double value)
{
    switch (which) {
    case StopValue::CurrentBelow:
        conditions->currentBelow = {true, value};
        break;
    case StopValue::CurrentBelowFor:
        // The time has no switch of its own; it only takes effect while currentBelow is on.
        conditions->currentBelowForS = value;
        break;
    case StopValue::VoltageAbove:
        conditions->voltageAbove = {true, value};
        break;
    case StopValue::VoltageBelow:
        conditions->voltageBelow = {true, value};
        break;
    case StopValue::Charge:
        conditions->charge = {true, value};
        break;
    case StopValue::Energy:
        conditions->energy = {true, value};
        break;
    case StopValue::Time:
        conditions->time = {true, value};
        break;
    }
}

qint64 durationMsOf(const StopConditions &conditions)
{
    // Written as a negated comparison so that NaN also counts as no duration.
    if (!conditions.time.on || !(conditions.time.value > 0.0))
        return 0;
    // Any positive time is a duration; beyond a million years it is as good as none.
    return qMax<qint64>(1, qRound64(qMin(conditions.time.value, 3.2e13) * 1000.0));
}

// When one sample meets several conditions, the first in the order current, voltage above, voltage
// below, charge, energy is reported.
LogEnd metCondition(const StopConditions &conditions, const LogSample &sample, std::optional<double> *lowSinceS)
{
    const StopLimit &low = conditions.currentBelow;
    bool currentLowLongEnough = false;
    // A sample without a current reading skips this block, so a low period already begun keeps its
    // start.
    if (low.on && sample.hasAmps) {
        if (sample.amps < low.value) {
            if (!*lowSinceS)
                *lowSinceS = sample.elapsedS;
            // For 60 s with the first low reading at 10.00 s, a sample at 69.96 s is enough (59.96
            // >= 59.95), one at 69.94 s is not. With a time of 0 the first low reading is enough
            // at once.
            currentLowLongEnough = sample.elapsedS - **lowSinceS >= conditions.currentBelowForS - scheduleJitterS;
        } else {
            // A reading equal to the limit is not below it, so it too starts the wait over.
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
    // The sums end the run on reaching their value, while a voltage has to pass its limit: exactly
    // 14.40 V does not meet "above 14.40 V".
    if (measured && conditions.charge.on && sample.chargeAh >= conditions.charge.value)
        return LogEnd::ChargeReached;
    if (measured && conditions.energy.on && sample.energyWh >= conditions.energy.value)
        return LogEnd::EnergyReached;
    return LogEnd::Running;
}

QString stopText(LogEnd end, const StopConditions &conditions, const RunFigures &figures, const QString &writeError,
                 const QString &note)
{
    // LogEnd::Running here means that no condition ended the run.
    QString text = end == LogEnd::Running ? QStringLiteral("Stopped by hand")
                                          : QStringLiteral("Stopped: ") + reasonText(end, conditions);
    if (end == LogEnd::CannotWrite && !writeError.isEmpty())
        text += QStringLiteral(" (%1)").arg(writeError);
    if (!note.isEmpty())
        text += QStringLiteral("; ") + note;
    text += QStringLiteral("; %1, %2, %3")
                .arg(runTimeText(figures.elapsedS), chargeText(figures.chargeAh), energyText(figures.energyWh));
    // Gaps under one second in total are not mentioned.
    if (figures.unmeasuredS >= 1.0)
        text += QStringLiteral(", %1 without readings").arg(runTimeText(figures.unmeasuredS));
    return text;
}

namespace {

// Each condition with its value's row and its place in the conditions.
struct StopSetting
{
    const setting::StopCondition &rule;
    StopValue value;
    // A pointer to member lets one loop read or write whichever limit the row is for.
    StopLimit StopConditions::*limit;
};

// CurrentBelowFor has no row because it is a plain number without a switch; restoring and storing
// handle it separately.
const StopSetting stopSettings[] = {
    {setting::LogStopCurrentBelow, StopValue::CurrentBelow, &StopConditions::currentBelow},
    {setting::LogStopVoltageAbove, StopValue::VoltageAbove, &StopConditions::voltageAbove},
    {setting::LogStopVoltageBelow, StopValue::VoltageBelow, &StopConditions::voltageBelow},
    {setting::LogStopCharge, StopValue::Charge, &StopConditions::charge},
    {setting::LogStopEnergy, StopValue::Energy, &StopConditions::energy},
    {setting::LogStopTime, StopValue::Time, &StopConditions::time},
};

// Whatever unit comes next: a value kept for a 60 V unit survives a start.
const SetLimits anyUnit{setting::HighestRatedVolts, setting::HighestRatedAmps};

// An empty result tells unusable text apart from a stored 0, which is valid for some kinds.
std::optional<double> restoredNumber(StopValue which, const QString &stored)
{
    double value = 0.0;
    if (!parseStopValue(which, stored, anyUnit, &value))
        return std::nullopt;
    return value;
}

} // namespace

StopConditions restoreStopConditions(const std::function<QString(const char *key)> &stored)
{
    StopConditions conditions;
    for (const StopSetting &each : stopSettings) {
        const setting::StopCondition &rule = each.rule;
        const std::optional<double> value = restoredNumber(each.value, stored(rule.valueKey));
        // A condition comes back on only if its own value was readable. A set flag beside unusable
        // text gives the fallback value switched off, so a run never ends on a limit that was not
        // stored.
        conditions.*each.limit = {value && restoreFlag(stored(rule.key)), value.value_or(rule.fallback)};
    }
    const setting::StopTime &forRule = setting::LogStopCurrentBelowFor;
    const std::optional<double> forS = restoredNumber(StopValue::CurrentBelowFor, stored(forRule.key));
    conditions.currentBelowForS = forS.value_or(forRule.fallback);
    // Without its time the current condition could fire too early or too late, so it is switched
    // off; its value is kept.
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
        // The time follows directly after the two entries of the current condition it belongs to.
        if (each.limit == &StopConditions::currentBelow)
            settings.append({setting::LogStopCurrentBelowFor.key, generalText(conditions.currentBelowForS)});
    }
    settings.append({setting::LogStopOutputOff, storedFlag(conditions.outputOff)});
    return settings;
}
