// The ratings the user stated in the settings, each for one unit the family
// table does not know, by that unit's exact identity text.
#pragma once

#include "core/link/setlimits.h"

class ConfigVar;

// Every well-formed entry; one that is damaged, not positive or above the
// family's highest ratings states nothing.
StatedRatings readStatedRatings(ConfigVar &config);

// One rating as the settings and the tool's --rating give it: "VOLTS,AMPS",
// both numbers above 0 and at most the family's highest ratings; nothing
// otherwise.
std::optional<StatedRating> parseStatedRating(const QString &text);
