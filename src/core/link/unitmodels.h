// The family of supplies that speak this command set: rebrands and firmware
// revisions that differ in their ratings and tell themselves apart by their
// identity.
#pragma once

#include <QString>

class QByteArray;

struct UnitModel
{
    QString maker; // empty for a unit the table does not list
    QString name;
    double ratedVolts;
    double ratedAmps;
    QString identity; // as received, without bytes that are no text and the line end

    bool known() const { return !maker.isEmpty(); }
};

// The lowest ratings of the family: the most that goes to a unit whose model
// is not known (see setlimits.h).
inline constexpr double cautiousVolts = 30.0;
inline constexpr double cautiousAmps = 3.0;

// The model an identity names. A stray byte in front, trailing bytes such as
// 0x01 or 0xBC, the line end and a serial number (" SN:...") are left out; the model's name is then looked for inside
// the text, so that an unlisted firmware revision of a listed model is still that model. An identity that names none is
// an unknown unit of the family, held to the cautious ratings.
UnitModel modelOf(const QByteArray &identity);

// The identity as received: text only, without stray bytes and the line end.
QString receivedIdentity(const QByteArray &identity);

// Whether the bytes are a whole identity: a text of printable characters, a
// handful long at least, with letters and digits, and not one answer glued to
// a copy of another. A status byte, a number that came late or two answers run
// together are none.
bool wholeIdentity(const QByteArray &identity);

// The model and its ratings: "Korad KA3005P: 30 V, 5 A", or for a unit that is
// not listed "Unknown unit (ACME PSU 1.0): held to 30 V, 3 A", for one that
// told no identity "Unknown unit: held to 30 V, 3 A". What a user stated for
// an unlisted unit is shown by unitLimitsText (setlimits.h).
QString modelText(const UnitModel &model);
