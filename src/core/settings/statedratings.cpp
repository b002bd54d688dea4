/*
 * Collects the settings entries under the unit rating prefix and parses each one; an entry that
 * does not parse is left out, so the result holds usable ratings only.
 */
#include "core/settings/statedratings.h"

#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "core/text/numbertext.h"

#include <QStringList>

StatedRatings readStatedRatings(ConfigVar &config)
{
    StatedRatings ratings;
    const QString prefix = QString::fromLatin1(setting::UnitRatingPrefix);
    for (const QString &key : config.KeysStartingWith(prefix)) {
        // The rest of the key is the identity, character for character; nothing is trimmed or
        // folded.
        const QString identity = key.mid(prefix.size());
        if (const std::optional<StatedRating> rating = parseStatedRating(config.ReadSettingText(key)))
            ratings.insert(identity, *rating);
    }
    return ratings;
}

std::optional<StatedRating> parseStatedRating(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    double volts = 0.0;
    double amps = 0.0;
    if (!parseNumber(parts.at(0).trimmed(), &volts) || !parseNumber(parts.at(1).trimmed(), &amps))
        return std::nullopt;
    // "30,3" gives 30 V and 3 A; "30", "30,3,1" and "0,3" give nothing.
    if (!(volts > 0.0 && volts <= MostStatedVolts && amps > 0.0 && amps <= MostStatedAmps))
        return std::nullopt;
    return StatedRating{volts, amps};
}
