/*
 * Decides the most that may be set now and words that decision for the user. setLimitsNow() hands
 * what the link knows to setLimitsFor(), whose result carries the numbers and the cautious flag;
 * recallAllowed() and unitLimitsText() work from that result without asking the link again.
 */
#include "core/link/setlimits.h"

#include "core/link/supplylink.h"
#include "core/link/unitmodels.h"

#include <QStringList>

#include <algorithm>

namespace {

QString number(double value)
{
    // With 'g' no trailing zeros are shown: 30.0 gives "30", 4.25 gives "4.25".
    return QString::number(value, 'g', 6);
}

QString ratingsText(double volts, double amps)
{
    return QStringLiteral("%1 V, %2 A").arg(number(volts), number(amps));
}

} // namespace

SetLimits setLimitsFor(bool identified, const UnitModel &unit, const std::optional<StatedRating> &stated)
{
    if (identified && unit.known())
        return {unit.ratedVolts, unit.ratedAmps, false};
    // A stated rating is for a unit the table does not know, and only while
    // that very identity answers; a damaged one states nothing.
    if (identified && !unit.identity.isEmpty() && stated && stated->volts > 0.0 && stated->amps > 0.0
        && stated->volts <= MostStatedVolts && stated->amps <= MostStatedAmps)
        return {stated->volts, stated->amps, false};
    // A rating stated as 61 V, 4 A is not trimmed to 60 V: it fails as a whole and ends here, at
    // 30 V, 3 A.
    return {cautiousVolts, cautiousAmps, true};
}

SetLimits setLimitsNow(const SupplyLink &link)
{
    return setLimitsFor(link.Identified(), link.Unit(), link.StatedRatingNow());
}

bool withinLimit(double value, double limit)
{
    return value >= 0.0 && value <= limit;
}

bool recallAllowed(const SetLimits &limits)
{
    // The flag decides, not the numbers: a listed 30 V, 3 A unit has the cautious figures and may
    // still recall.
    return !limits.cautious;
}

QString unitLimitsText(const UnitModel &unit, const SetLimits &limits)
{
    const QString ratings = ratingsText(limits.volts, limits.amps);
    if (unit.known() && !limits.cautious)
        return QStringLiteral("%1 %2: %3").arg(unit.maker, unit.name, ratings);
    const QString name = unit.identity.isEmpty() ? QStringLiteral("Unknown unit")
                                                 : QStringLiteral("Unknown unit (%1)").arg(unit.identity);
    if (limits.cautious)
        return QStringLiteral("%1: held to %2").arg(name, ratings);
    return QStringLiteral("%1: %2 as stated").arg(name, ratings);
}

QString cautiousCapText()
{
    return QStringLiteral("no unit of the family is identified: held to %1, and no memory is recalled")
        .arg(ratingsText(cautiousVolts, cautiousAmps));
}
