// Connecting to the supply and the live status: the port choice, the open,
// and the 500 ms poll of the measured voltage and current.

#include "link/serialhandler.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/configvar.h"
#include "shell/hmi.h"
#include "shell/messages.h"
#include "shell/numbertext.h"
#include "shell/settingsrules.h"

#include <QLCDNumber>
#include <QRadioButton>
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
    screenUpdateAllowed = true;
    led->setGreen();
    plot->ClearSamples();
}

void hmi::UpdateScreen()
{
    if (!screenUpdateAllowed || !isConnected)
        return;
    ledBlink = !ledBlink;
    led->setChecked(ledBlink);

    const double volts = serial->GetVoltage();
    const double amps = serial->GetCurrent();
    ui.lcdVoltage->display(voltDisplayText(volts));
    ui.lcdCurrent->display(ampereDisplayText(amps));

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
