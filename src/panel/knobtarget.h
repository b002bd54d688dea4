// What one knob's set values are, where the two knobs differ: the limit that
// applies of what may be set now, the text when a value is above it, the
// link's command that sets it, and the large display that shows it once the
// supply has it. The way a value goes is the same for both knobs.
#pragma once

#include "core/link/setlimits.h"

#include <QString>

class QLCDNumber;
class SupplyLink;
namespace Ui {
class MainWindow;
} // namespace Ui

struct KnobTarget
{
    double SetLimits::*limit;
    QString (*notSentText)(double value, double limit);
    bool (SupplyLink::*command)(double value);
    QLCDNumber *Ui::MainWindow::*display;
    QString (*displayText)(double value);
};
