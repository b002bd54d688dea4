// A switch of one of the supply's functions, checked in its status, and what
// a switch the status did not confirm means: a unit that did not follow it,
// or a status that never came, after which the function may be either way.
#pragma once

#include "core/link/commandtext.h"

class SupplyLink;

enum class SwitchOutcome {
    Done,     // the status shows the function as asked
    Refused,  // the status shows it as it was
    NoAnswer, // no status came
};

// Switches and checks as SupplyLink::SwitchConfirmed() does; when that is
// not confirmed by a supply that still answers, reads the status once more,
// since a late or broken reply counts as an answer but tells nothing.
SwitchOutcome switchChecked(SupplyLink &link, SupplySwitch which, bool on);
