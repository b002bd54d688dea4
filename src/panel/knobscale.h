// A knob's scale, steps and centre display for one of its ranges, from the
// knob's table of ranges; the top range spans the rating. A new scale clamps
// the knob's value, and a value changed so is announced like a turn. False,
// and the knob left as it was, for a number that names no range.
#pragma once

class QLCDNumber;
class QwtKnob;
struct KnobRange;

using KnobRanges = bool (*)(int mode, KnobRange *range, double rated);

bool applyKnobRange(QwtKnob *knob, QLCDNumber *display, KnobRanges ranges, int mode, double rated);
