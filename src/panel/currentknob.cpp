// The current knob of the main window: its ranges, with the change of unit
// between milliamperes and amperes, its changes and its presets.

#include "core/link/lineworker.h"
#include "core/link/supplylink.h"
#include "core/text/displaytext.h"
#include "panel/knobscale.h"
#include "panel/knobsettling.h"
#include "panel/knobtarget.h"
#include "shell/hmi.h"

#include <QLCDNumber>
#include <QLabel>
#include <qwt_knob.h>
#include <qwt_scale_div.h>

namespace {

// A turn shows the current as the display writes the number, a preset as its
// text.
const KnobTarget currentTarget{&SetLimits::amps, notSentAmpsText, &SupplyLink::SetCurrent, &Ui::MainWindow::lcdCurrent,
                               ampereDisplayText};

} // namespace

void hmi::Dial_AmpereChanged(double position)
{
    lcdAmpereKnob->display(ampereKnobText(ampereDialMode, position));
    knobTurned(ampSend, currentTarget, knobAmperes(ampereDialMode, position), false);
}

void hmi::Config_AmpereDial(AmpereDialerType DialerMode)
{
    ampereDialMode = DialerMode;
    if (!applyKnobRange(ampereKnob, lcdAmpereKnob, ampereRange, DialerMode, line->view().limits.amps))
        return;
    ui.label_Ampere->setText(DialerMode == LowAmpere ? QStringLiteral("mA") : QStringLiteral("A"));
}

// The knob's value is converted into the new range's unit while nothing is
// sent: on the way it would be read in the wrong unit (300 mA as 300 A, or
// 0.05 A as 0.05 mA). Once the knob stands in the new range, its final value
// goes to the supply once, in amperes.
void hmi::changeAmpereRange(AmpereDialerType mode)
{
    const int oldMode = ampereDialMode;
    const double oldValue = ampereKnob->value();

    {
        KnobSettling settling(knobSettling);
        if (mode == LowAmpere && oldMode != LowAmpere) {
            const double milliamps = qMin(oldValue * 1000.0, 100.0);
            ampereKnob->setScale(QwtScaleDiv(0.0, 100.0)); // room for the milliampere value
            ampereKnob->setValue(milliamps);
        } else if (mode != LowAmpere && oldMode == LowAmpere) {
            ampereKnob->setValue(oldValue / 1000.0);
        }
        Config_AmpereDial(mode);
    }

    if (ampereDialMode != oldMode || ampereKnob->value() != oldValue)
        Dial_AmpereChanged(ampereKnob->value());
}

void hmi::Button_Dial_LowAmpere()
{
    changeAmpereRange(LowAmpere);
}

void hmi::Button_Dial_MidAmpere()
{
    changeAmpereRange(MidAmpere);
}

void hmi::Button_Dial_HighAmpere()
{
    changeAmpereRange(HighAmpere);
}

void hmi::presetCurrent(AmpereDialerType mode, double value)
{
    presetKnob(
        ampSend, currentTarget, ampereKnob, [this, mode] { Config_AmpereDial(mode); }, value, knobAmperes(mode, value));
}

void hmi::Button_10mA()
{
    presetCurrent(LowAmpere, 10.0);
}

void hmi::Button_50mA()
{
    presetCurrent(LowAmpere, 50.0);
}

void hmi::Button_100mA()
{
    presetCurrent(LowAmpere, 100.0);
}

void hmi::Button_500mA()
{
    presetCurrent(MidAmpere, 0.5);
}

void hmi::Button_2A()
{
    presetCurrent(HighAmpere, 2.0);
}
