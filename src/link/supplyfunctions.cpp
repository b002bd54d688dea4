// The supply's own functions on the Test tab: over-voltage and over-current
// protection, the beeper, and the five memories of set values. What the boxes
// show is always what the supply's status says after the change.

#include "core/link/commandtext.h"
#include "core/link/lineworker.h"
#include "core/link/pollpaused.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/panel/knobranges.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "core/web/webfigures.h"
#include "panel/knobsettling.h"
#include "shell/hmi.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLCDNumber>
#include <QSignalBlocker>
#include <qwt_knob.h>

#include <memory>

void hmi::showFunctionStates(std::optional<unsigned char> status)
{
    if (!status)
        return;
    for (const auto &[box, bit] :
         {std::pair{ui.checkBox_OVP, statusbit::OverVoltageProtection},
          std::pair{ui.checkBox_OCP, statusbit::OverCurrentProtection}, std::pair{ui.checkBox_Beep, statusbit::Beep}}) {
        const QSignalBlocker quiet(box);
        box->setChecked((*status & bit) != 0);
    }
}

void hmi::switchFunction(QCheckBox *box, SupplySwitch which)
{
    const bool wanted = box->isChecked();
    if (!isConnected) {
        const QSignalBlocker quiet(box);
        box->setChecked(!wanted); // the click changed nothing on the supply
        showError(message::NoConnectedDevice);
        return;
    }
    struct Switched
    {
        std::optional<unsigned char> status;
        bool answering = false;
    };
    auto paused = std::make_shared<PollPaused>(*lineHold);
    line->run(
        this,
        [which, wanted](SupplyLink &link) {
            link.SetSwitch(which, wanted);
            Switched switched;
            switched.status = link.ReadStatus();
            switched.answering = link.SupplyAnswering();
            return switched;
        },
        [this, paused, box, wanted](const Switched &switched) {
            followUnit();
            showFunctionStates(switched.status);
            // Without an answer nothing is known of the switch: the box keeps what it showed.
            if (!switched.answering) {
                const QSignalBlocker quiet(box);
                box->setChecked(!wanted);
            }
        });
}

void hmi::Checkbox_OVP()
{
    switchFunction(ui.checkBox_OVP, SupplySwitch::OverVoltageProtection);
}

void hmi::Checkbox_OCP()
{
    switchFunction(ui.checkBox_OCP, SupplySwitch::OverCurrentProtection);
}

void hmi::Checkbox_Beep()
{
    switchFunction(ui.checkBox_Beep, SupplySwitch::Beep);
}

void hmi::saveMemory(int number)
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(*lineHold);
    line->run(
        this,
        [number](SupplyLink &link) {
            link.SaveMemory(number);
            return link.ReadStatus();
        },
        [this, paused](std::optional<unsigned char> status) {
            followUnit();
            showFunctionStates(status);
        });
}

// The recalled set values go to the knobs and the large displays as they are:
// each knob takes the range that shows the value, and nothing is sent back.
void hmi::recallMemory(int number)
{
    if (!connectedOrSay())
        return;
    // A memory may hold more than a unit of unknown rating takes.
    if (!recallAllowed(line->view().limits)) {
        sayInStatusLine(QStringLiteral("M%1 not recalled: %2").arg(number).arg(cautiousCapText()));
        return;
    }
    struct Recalled
    {
        bool refused = false;
        bool recalled = false;
        double volts = 0.0;
        double amps = 0.0;
        std::optional<unsigned char> status;
    };
    auto paused = std::make_shared<PollPaused>(*lineHold);
    line->run(
        this,
        [number](SupplyLink &link) {
            Recalled result;
            // The unit may have fallen silent since: the link asks the rule again.
            result.refused = !link.RecallMemory(number) && !recallAllowed(setLimitsNow(link));
            if (result.refused)
                return result;
            if (const std::optional<SetValues> values = link.ReadSetValues()) {
                result.recalled = true;
                result.volts = values->volts;
                result.amps = values->amps;
            }
            result.status = link.ReadStatus();
            return result;
        },
        [this, paused, number](const Recalled &result) {
            followUnit();
            if (result.refused)
                sayInStatusLine(QStringLiteral("M%1 not recalled: %2").arg(number).arg(cautiousCapText()));
            if (result.recalled) {
                showSetVoltage(result.volts);
                showSetCurrent(result.amps);
            }
            showFunctionStates(result.status);
        });
}

void hmi::showSetVoltage(double volts)
{
    {
        KnobSettling settling(knobSettling);
        Config_VoltDial(voltRangeFor(volts));
        voltKnob->setValue(volts);
    }
    ui.lcdVoltage->display(voltDisplayText(volts));
    showOnWeb([volts](WebFigures &figures) { figures.setVolts.set(volts, QDateTime::currentMSecsSinceEpoch()); });
}

void hmi::showSetCurrent(double amps)
{
    {
        KnobSettling settling(knobSettling);
        Config_AmpereDial(amps > 1.0 ? HighAmpere : MidAmpere);
        ampereKnob->setValue(amps);
    }
    ui.lcdCurrent->display(ampereDisplayText(amps));
    showOnWeb([amps](WebFigures &figures) { figures.setAmps.set(amps, QDateTime::currentMSecsSinceEpoch()); });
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
