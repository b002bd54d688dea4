// The members of the family as the emulator plays them, with what the program
// must make of each: the data table that the link's, the window's and the
// tool's tests share.
#pragma once

#include "support/emulatedsupply.h"

#include <QString>
#include <QTest>

namespace family {

// Columns model, shown, lineDialect, volts, amps; a row per member, and an
// unknown unit in both dialects.
void addRows();

// The emulator's options for a row's model.
EmulatorOptions optionsFor(const QString &model);

} // namespace family
