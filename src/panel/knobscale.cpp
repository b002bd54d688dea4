/*
 * Looks the mode up in the range table it is handed, then carries that one entry over to the
 * knob's scale and steps and the display's digit count.
 */
#include "panel/knobscale.h"

#include "core/panel/knobranges.h"

#include <QLCDNumber>
#include <qwt_knob.h>
#include <qwt_scale_div.h>

bool applyKnobRange(QwtKnob *knob, QLCDNumber *display, KnobRanges ranges, int mode, double rated)
{
    KnobRange range;
    if (!ranges(mode, &range, rated))
        return false;
    knob->setScale(QwtScaleDiv(0.0, range.upperBound, range.minorTicks, range.mediumTicks, range.majorTicks));
    knob->setTotalSteps(static_cast<uint>(range.totalSteps));
    display->setDigitCount(range.digits);
    return true;
}
