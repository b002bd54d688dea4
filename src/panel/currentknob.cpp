// The current knob of the main window: its ranges, with the change of unit
// between milliamperes and amperes, its changes and its presets.

#include "core/link/lineworker.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/text/displaytext.h"
#include "panel/knobsettling.h"
#include "shell/hmi.h"

#include <QLCDNumber>
#include <QLabel>
#include <qwt_knob.h>
#include <qwt_scale_div.h>

#include <utility>

void hmi::Dial_AmpereChanged(double position)
{
    lcdAmpereKnob->display(ampereKnobText(ampereDialMode, position));
    if (!isConnected || knobSettling)
        return;
    sendCurrent(knobAmperes(ampereDialMode, position), false);
}

// A turn shows the number as the display writes it, a preset its text.
void hmi::sendCurrent(double amps, bool formatted)
{
    const double limit = line->view().limits.amps;
    if (!withinLimit(amps, limit)) {
        sayInStatusLine(notSentAmpsText(amps, limit));
        return;
    }
    // As for the voltage: only the latest value waits for the set under way.
    if (ampSend.inFlight) {
        ampSend.latest = amps;
        ampSend.formatted = formatted;
        return;
    }
    postCurrent(amps, formatted);
}

void hmi::postCurrent(double amps, bool formatted)
{
    ampSend.inFlight = true;
    line->run(
        this, [amps](SupplyLink &link) { link.SetCurrent(amps); },
        [this, amps, formatted] {
            ampSend.inFlight = false;
            followUnit();
            if (formatted)
                ui.lcdCurrent->display(ampereDisplayText(amps));
            else
                ui.lcdCurrent->display(amps);
            sayInStatusLine(QString());
            if (const std::optional<double> latest = std::exchange(ampSend.latest, std::nullopt))
                sendCurrent(*latest, ampSend.formatted);
        });
}

void hmi::Config_AmpereDial(AmpereDialerType DialerMode)
{
    ampereDialMode = DialerMode;
    KnobRange range;
    if (!ampereRange(DialerMode, &range, line->view().limits.amps))
        return;
    ampereKnob->setScale(QwtScaleDiv(0.0, range.upperBound, range.minorTicks, range.mediumTicks, range.majorTicks));
    ampereKnob->setTotalSteps(static_cast<uint>(range.totalSteps));
    lcdAmpereKnob->setDigitCount(range.digits);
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

// As for the voltage presets, the range switch settles quietly first.
void hmi::presetCurrent(AmpereDialerType mode, double value)
{
    if (!isConnected)
        return;
    const double amps = knobAmperes(mode, value);
    if (!withinLimit(amps, line->view().limits.amps)) {
        sendCurrent(amps, true);
        return;
    }
    {
        KnobSettling settling(knobSettling);
        Config_AmpereDial(mode);
    }
    ampereKnob->setValue(value);
    sendCurrent(amps, true);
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
