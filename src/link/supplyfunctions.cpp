// The supply's own functions on the Test tab: over-voltage and over-current
// protection, the beeper, and the five memories of set values. What the boxes
// show is always what the supply's status says after the change.

#include "core/link/commandtext.h"
#include "core/link/serialhandler.h"
#include "core/panel/knobranges.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "link/pollpaused.h"
#include "panel/knobsettling.h"
#include "shell/hmi.h"

#include <QCheckBox>
#include <QLCDNumber>
#include <QSignalBlocker>
#include <qwt_knob.h>

void hmi::showFunctionStates()
{
    const std::optional<unsigned char> status = serial->ReadStatus();
    followUnit();
    if (!status)
        return;
    for (const auto &[box, bit] :
         {std::pair{ui.checkBox_OVP, statusbit::OverVoltageProtection},
          std::pair{ui.checkBox_OCP, statusbit::OverCurrentProtection}, std::pair{ui.checkBox_Beep, statusbit::Beep}}) {
        const QSignalBlocker quiet(box);
        box->setChecked((*status & bit) != 0);
    }
}

void hmi::switchFunction(QCheckBox *box, void (SerialHandler::*command)(bool))
{
    const bool wanted = box->isChecked();
    if (!isConnected) {
        const QSignalBlocker quiet(box);
        box->setChecked(!wanted); // the click changed nothing on the supply
        showError(message::NoConnectedDevice);
        return;
    }
    PollPaused paused(exchangesHeld);
    (serial->*command)(wanted);
    showFunctionStates();
    // Without an answer nothing is known of the switch: the box keeps what it showed.
    if (!serial->SupplyAnswering()) {
        const QSignalBlocker quiet(box);
        box->setChecked(!wanted);
    }
}

void hmi::Checkbox_OVP()
{
    switchFunction(ui.checkBox_OVP, &SerialHandler::SetOverVoltageProtection);
}

void hmi::Checkbox_OCP()
{
    switchFunction(ui.checkBox_OCP, &SerialHandler::SetOverCurrentProtection);
}

void hmi::Checkbox_Beep()
{
    switchFunction(ui.checkBox_Beep, &SerialHandler::SetBeep);
}

void hmi::saveMemory(int number)
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    serial->SaveMemory(number);
    showFunctionStates();
}

// The recalled set values go to the knobs and the large displays as they are:
// each knob takes the range that shows the value, and nothing is sent back.
void hmi::recallMemory(int number)
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    serial->RecallMemory(number);
    double volts = 0.0;
    double amps = 0.0;
    const bool recalled = serial->GetSetValues(&volts, &amps);
    followUnit();
    if (recalled) {
        showSetVoltage(volts);
        showSetCurrent(amps);
    }
    showFunctionStates();
}

void hmi::showSetVoltage(double volts)
{
    {
        KnobSettling settling(knobSettling);
        Config_VoltDial(voltRangeFor(volts));
        voltKnob->setValue(volts);
    }
    ui.lcdVoltage->display(voltDisplayText(volts));
}

void hmi::showSetCurrent(double amps)
{
    {
        KnobSettling settling(knobSettling);
        Config_AmpereDial(amps > 1.0 ? HighAmpere : MidAmpere);
        ampereKnob->setValue(amps);
    }
    ui.lcdCurrent->display(ampereDisplayText(amps));
}

void hmi::Button_RecallM1()
{
    recallMemory(1);
}

void hmi::Button_RecallM2()
{
    recallMemory(2);
}

void hmi::Button_RecallM3()
{
    recallMemory(3);
}

void hmi::Button_RecallM4()
{
    recallMemory(4);
}

void hmi::Button_RecallM5()
{
    recallMemory(5);
}

void hmi::Button_SaveM1()
{
    saveMemory(1);
}

void hmi::Button_SaveM2()
{
    saveMemory(2);
}

void hmi::Button_SaveM3()
{
    saveMemory(3);
}

void hmi::Button_SaveM4()
{
    saveMemory(4);
}

void hmi::Button_SaveM5()
{
    saveMemory(5);
}
