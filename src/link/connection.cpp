// Connecting to the supply and the live status: the port choice, the open,
// and the 500 ms poll of the measured voltage and current.

#include "core/link/portholder.h"
#include "core/link/portlist.h"
#include "core/link/serialhandler.h"
#include "core/link/setlimits.h"
#include "core/link/unitmodels.h"
#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "core/text/numbertext.h"
#include "panel/knobsettling.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/hmi.h"

#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <qwt_knob.h>

void hmi::Button_Connect()
{
    // The last checked choice wins; none leaves the text empty.
    QString port;
    for (int number = 1; number <= 16; ++number) {
        if (findChild<QRadioButton *>(QStringLiteral("radioCOM%1").arg(number))->isChecked())
            port = QString::number(number);
    }
    // A port from the "Found:" list is opened by its path, and the port
    // number is left as the buttons last left it, which an earlier version
    // reads. The choice is stored before the open, whatever the open's outcome.
    const QString found = foundPortChosen();
    config->WriteSetting(setting::PortPath, found);
    if (found.isEmpty()) {
        config->WriteSetting(setting::Comport.key, port);
        config->ReadSetting(setting::Comport.key, &port);
    }
    comPort = parseWholeNumber(port);

    // A port that vanished with its device was closed by the link and opens
    // here again; one that is open already refuses.
    if (!(found.isEmpty() ? serial->OpenPort(static_cast<char>(comPort)) : serial->OpenPortNamed(found))) {
        // A port another program holds is named with that program in the
        // status line, under whichever name it opened the device; a port of
        // our own that is open already changes nothing.
        const std::optional<PortHolder> holder = deviceHolder(serial->port().portName());
        if (!serial->port().isOpen() && portInUse(serial->port(), holder))
            sayInStatusLine(
                QStringLiteral("%1 is %2").arg(portShownName(serial->port().portName()), portInUseText(holder)));
        showError(message::WrongComPort);
        return;
    }
    isConnected = true;
    led->setGreen();
    // The unit tells its model and its line dialect; one that answers neither
    // is polled as a silent supply, and asked again by the poll. Until then
    // the window shows what the link now speaks to, an unknown classic unit,
    // never the unit of an earlier Connect.
    serial->Identify();
    showUnit();
    // Other programs on this machine find the port's owner by the port.
    serveRemote();
    // A reconnect after an unplug leaves a running recording or play as it
    // was: the samples keep their numbers, and the poll stays off the line
    // until they end.
    if (!currentTimer->isActive())
        plot->ClearSamples();
}

// Nothing is kept that says whether the gate is open; whatever began or
// ended in whatever order (a log that ended itself under a Test tab box, a
// play and a log overlapping, a recording that ran out while unplugged),
// the gate is what runs now.
bool hmi::screenUpdateAllowed() const
{
    return isConnected && exchangesHeld == 0 && !playTimer->isActive() && !currentTimer->isActive() && !logging();
}

void hmi::UpdateScreen()
{
    if (!screenUpdateAllowed())
        return;
    if (!serial->Identified()) {
        const bool identified = serial->Identify();
        followUnit();
        if (!identified) {
            showNoReading();
            return;
        }
    }
    const std::optional<double> volts = serial->ReadVoltage();
    const std::optional<double> amps = serial->ReadCurrent();
    followUnit();
    ui.lcdVoltage->display(volts ? voltDisplayText(*volts) : voltNoReadingText());
    ui.lcdCurrent->display(amps ? ampereDisplayText(*amps) : ampereNoReadingText());
    if (!volts || !amps) {
        showNoReading();
        return;
    }
    led->setGreen();
    ledBlink = !ledBlink;
    led->setChecked(ledBlink);

    // The range follows the first reading the supply gave; a missing one
    // would set the supply to 0 V.
    if (autoRangePending) {
        autoRangePending = false;
        // The new scale re-announces the knob's old value; that value must
        // not reach the supply; the measured one does, as any knob turn.
        {
            KnobSettling settling(knobSettling);
            Config_VoltDial(voltRangeFor(*volts));
        }
        voltKnob->setValue(*volts);
    }
}

// A supply that does not answer is never shown as one at 0 V: the lamp stays
// red and lit until the next answer.
void hmi::showNoReading()
{
    if (!serial->Identified()) {
        ui.lcdVoltage->display(voltNoReadingText());
        ui.lcdCurrent->display(ampereNoReadingText());
    }
    led->setRed();
    led->setChecked(true);
}

void hmi::showSupplyLamp(bool answered, bool blink)
{
    if (!answered) {
        led->setRed();
        led->setChecked(true);
        return;
    }
    led->setGreen();
    if (blink) {
        ledBlink = !ledBlink;
        led->setChecked(ledBlink);
    }
}

namespace {

// A unit not yet identified is shown with the lowest ratings of the family,
// which are what it is held to, not the classic unit's it is taken for.
QString unitText(const SerialHandler &link)
{
    const SetLimits limits = setLimitsNow(link);
    UnitModel shown = link.Unit();
    shown.ratedVolts = limits.volts;
    shown.ratedAmps = limits.amps;
    return modelText(shown);
}

} // namespace

// The unit's model on the Config tab, and what may be set now as the top
// ranges of the knobs; a knob in its top range takes the new scale without
// sending anything.
void hmi::showUnit()
{
    unitShown = unitText(*serial);
    ui.label_Model->setText(unitShown);
    showWindowTitle();
    showSetLimits();
}

void hmi::showSetLimits()
{
    const SetLimits limits = setLimitsNow(*serial);
    ui.Button_HighVolt->setText(topVoltRangeText(limits.volts));
    ui.Button_HighAmpere->setText(topAmpereRangeText(limits.amps));
    KnobSettling settling(knobSettling);
    if (voltDialMode == HighVolt)
        Config_VoltDial(HighVolt);
    if (ampereDialMode == HighAmpere)
        Config_AmpereDial(HighAmpere);
}

void hmi::followUnit()
{
    if (unitText(*serial) != unitShown)
        showUnit();
}
