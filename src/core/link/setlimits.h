// What may be set now: the most a set may send to the unit on the line, and
// whether a memory may be recalled. The one rule, asked by the knobs and
// their captions, the presets, the player, ReadData, the stop conditions, the
// instrument server, the command-line tool, and by the link itself right
// before the wire:
// - a unit whose identity names a model of the family: that model's rating;
// - a unit the family table does not know, whose exact identity the user
//   gave a rating for: that rating, never above the family's highest;
// - any other (no whole identity yet, an unknown unit nobody rated, a unit
//   that fell silent and has not told its identity since): the cautious
//   30 V / 3 A, which no unit of the family is harmed by. A recall is then
//   refused, as a memory may hold more.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

class SupplyLink;
struct UnitModel;

// A rating the user states for a unit the family table does not know.
struct StatedRating
{
    double volts;
    double amps;
};

// The user's ratings, each by the exact identity text of its unit.
using StatedRatings = QHash<QString, StatedRating>;

struct SetLimits
{
    double volts;
    double amps;
    // Held to the cautious cap: no unit of the family is known on the line.
    bool cautious = false;
};

// The most a user may state: the family's highest ratings.
inline constexpr double MostStatedVolts = 60.0;
inline constexpr double MostStatedAmps = 5.0;

// The rule itself, on what the link knows: whether a whole identity came, the
// model it names, and the user's rating for that very identity, if any.
SetLimits setLimitsFor(bool identified, const UnitModel &unit, const std::optional<StatedRating> &stated);
// The rule on a link as it stands now.
SetLimits setLimitsNow(const SupplyLink &link);

// A value that may be set: a number from 0 to the limit; not a number is none.
bool withinLimit(double value, double limit);

// A memory may hold anything the unit takes: a recall goes out only to a unit
// whose rating is known.
bool recallAllowed(const SetLimits &limits);

// What the Config tab, the tool's identify and the SCPI model query show:
// "Korad KA3005P: 30 V, 5 A", "Unknown unit (ACME PSU 1.0): held to 30 V, 3 A",
// "Unknown unit (ACME PSU 1.0): 30 V, 4 A as stated", "Unknown unit: held to
// 30 V, 3 A" while no identity came.
QString unitLimitsText(const UnitModel &unit, const SetLimits &limits);

// Why a recall or a value above the cautious cap was not sent.
QString cautiousCapText();
