// A knob's scale, steps and centre display for one of its ranges. A new
// scale clamps the knob's value, and a value changed so is announced like a
// turn.
#pragma once

class QLCDNumber;
class QwtKnob;
struct KnobRange;

void applyKnobRange(QwtKnob *knob, QLCDNumber *display, const KnobRange &range);
