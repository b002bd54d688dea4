// Who is on the line: the unit's identity, and from it its model, its ratings
// and its line dialect. A unit that does not answer a bare request may be one
// that takes requests only when they end in LF; a unit silent for a second may
// have been switched off or swapped for another behind the open port, and
// nothing learnt of it holds until its identity comes again.
#pragma once

#include "core/link/lineexchange.h"
#include "core/link/setlimits.h"
#include "core/link/unitmodels.h"

#include <QString>

#include <optional>

// What an exchange's outcome means for what is known of the unit.
enum class UnitFollowUp {
    None,
    Forget,   // silent for a second of requests: the unit may be gone
    AskAgain, // speaks again, and its identity did not come: ask it
};

class UnitIdentity
{
public:
    explicit UnitIdentity(LineExchange &line);

    // A new session on the port: no unit known. True when one was.
    bool startSession();
    // Asks for the identity and so learns the model and the dialect; false
    // unless a whole identity came. Until then, and after a failure, the unit
    // is a classic one held to the cautious limits.
    bool identify();
    // The identity's text as the unit sent it, or "Error" when nothing came.
    QString identityText();
    // The unit fell silent: nothing learnt of it holds.
    void forget();
    UnitFollowUp afterExchange(bool heard) const;

    bool identified() const { return known; }
    // A unit that fell silent: its identity is asked before the next set.
    bool lost() const { return unitLost; }
    const UnitModel &unit() const { return model; }

    // The ratings the user stated, each for one exact identity the family
    // table does not know; they replace those given before.
    void setStatedRatings(const StatedRatings &byIdentity) { statedRatings = byIdentity; }
    // A rating for the first unlisted identity met from now on, and for that
    // identity alone (the tool's --rating).
    void stateRatingOfNextUnknown(const StatedRating &rating) { nextUnknownRating = rating; }
    std::optional<StatedRating> statedRatingNow() const;

private:
    LineReply ask(int firstByteMs, int boundMs);

    LineExchange &line;
    UnitModel model = modelOf(QByteArray());
    bool known = false;
    bool asked = false;
    bool identifying = false;
    bool unitLost = false;
    qint64 askedAtMs = 0; // when the identity was last asked for
    StatedRatings statedRatings;
    std::optional<StatedRating> nextUnknownRating;
};
