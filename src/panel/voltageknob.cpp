// The voltage knob of the main window: its ranges, its changes and its presets.

#include "core/link/lineworker.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/text/displaytext.h"
#include "panel/knobsettling.h"
#include "shell/hmi.h"

#include <QLCDNumber>
#include <qwt_knob.h>
#include <qwt_scale_div.h>

#include <utility>

void hmi::Config_VoltDial(VoltDialerType mode)
{
    voltDialMode = mode;
    KnobRange range;
    if (!voltRange(mode, &range, line->view().limits.volts))
        return;
    // A new scale clamps the knob's value; a value changed so is announced.
    voltKnob->setScale(QwtScaleDiv(0.0, range.upperBound, range.minorTicks, range.mediumTicks, range.majorTicks));
    voltKnob->setTotalSteps(static_cast<uint>(range.totalSteps));
    lcdVoltKnob->setDigitCount(range.digits);
}

void hmi::Button_Dial_LowVolt()
{
    Config_VoltDial(LowVolt);
}

void hmi::Button_Dial_MidVolt()
{
    Config_VoltDial(MidVolt);
}

void hmi::Button_Dial_HighVolt()
{
    Config_VoltDial(HighVolt);
}

void hmi::Dial_VoltChanged(double position)
{
    lcdVoltKnob->display(voltKnobText(voltDialMode, position));
    if (!isConnected || knobSettling)
        return;
    sendVoltage(position);
}

void hmi::sendVoltage(double volts)
{
    const double limit = line->view().limits.volts;
    if (!withinLimit(volts, limit)) {
        sayInStatusLine(notSentVoltsText(volts, limit));
        return;
    }
    // A knob turned fast sends the value it stands at once the set under
    // way is done, and none of those it passed meanwhile.
    if (voltSend.inFlight) {
        voltSend.latest = volts;
        return;
    }
    postVoltage(volts);
}

void hmi::postVoltage(double volts)
{
    voltSend.inFlight = true;
    line->run(
        this, [volts](SupplyLink &link) { link.SetVoltage(volts); },
        [this, volts] {
            voltSend.inFlight = false;
            followUnit();
            ui.lcdVoltage->display(voltDisplayText(volts));
            sayInStatusLine(QString());
            if (const std::optional<double> latest = std::exchange(voltSend.latest, std::nullopt))
                sendVoltage(*latest);
        });
}

// The range switch is settled quietly: its clamp may pass through a value
// (20 V clamped to 5 V on the way to 3.3 V) that must not reach the supply.
// A preset above what may be set now leaves the knob where it is.
void hmi::presetVoltage(VoltDialerType mode, double volts)
{
    if (!isConnected)
        return;
    if (!withinLimit(volts, line->view().limits.volts)) {
        sendVoltage(volts);
        return;
    }
    {
        KnobSettling settling(knobSettling);
        Config_VoltDial(mode);
    }
    voltKnob->setValue(volts);
    sendVoltage(volts);
}

void hmi::Button_3Volt()
{
    presetVoltage(LowVolt, 3.3);
}

void hmi::Button_5Volt()
{
    presetVoltage(LowVolt, 5.0);
}

void hmi::Button_12Volt()
{
    presetVoltage(MidVolt, 12.0);
}

void hmi::Button_15Volt()
{
    presetVoltage(HighVolt, 15.0);
}

void hmi::Button_24Volt()
{
    presetVoltage(HighVolt, 24.0);
}
