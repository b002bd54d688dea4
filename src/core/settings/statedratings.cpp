#include "core/settings/statedratings.h"

#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"

#include <QStringList>

StatedRatings readStatedRatings(ConfigVar &config)
{
    StatedRatings ratings;
    const QString prefix = QString::fromLatin1(setting::UnitRatingPrefix);
    for (const QString &key : config.KeysStartingWith(prefix)) {
        const QString identity = key.mid(prefix.size());
        if (const std::optional<StatedRating> rating = parseStatedRating(config.ReadSettingText(key)))
            ratings.insert(identity, *rating);
    }
    return ratings;
}
