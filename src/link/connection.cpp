// Connecting to the supply and the live status: the port choice, the open,
// and the 500 ms poll of the measured voltage and current.

#include "core/link/serialhandler.h"
#include "core/shell/configvar.h"
#include "core/shell/displaytext.h"
#include "core/shell/messages.h"
#include "core/shell/numbertext.h"
#include "core/shell/settingsrules.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/hmi.h"

#include <QLCDNumber>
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
    // The choice is stored before the open, whatever the open's outcome.
    config->WriteSetting(setting::Comport.key, port);
    config->ReadSetting(setting::Comport.key, &port);
    comPort = parseWholeNumber(port);

    // A port that vanished with its device was closed by the link and opens
    // here again; one that is open already refuses.
    if (!serial->OpenPort(static_cast<char>(comPort))) {
        showError(message::WrongComPort);
        return;
    }
    isConnected = true;
    led->setGreen();
    // A reconnect after an unplug leaves a running recording or play as it
    // was: the samples keep their numbers, and the poll stays off the line
    // until they end and open its gate themselves.
    const bool recording = currentTimer->isActive();
    if (!recording && !playTimer->isActive())
        screenUpdateAllowed = true;
    if (!recording)
        plot->ClearSamples();
}

void hmi::UpdateScreen()
{
    if (!screenUpdateAllowed || !isConnected)
        return;
    const double volts = serial->GetVoltage();
    const bool voltsAnswered = serial->SupplyAnswering();
    const double amps = serial->GetCurrent();
    const bool ampsAnswered = serial->SupplyAnswering();
    ui.lcdVoltage->display(voltsAnswered ? voltDisplayText(volts) : voltNoReadingText());
    ui.lcdCurrent->display(ampsAnswered ? ampereDisplayText(amps) : ampereNoReadingText());

    // A supply that does not answer is never shown as one at 0 V: the lamp
    // stays red and lit until the next answer.
    if (!voltsAnswered || !ampsAnswered) {
        led->setRed();
        led->setChecked(true);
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
        knobSettling = true;
        Config_VoltDial(voltRangeFor(volts));
        knobSettling = false;
        voltKnob->setValue(volts);
    }
}
