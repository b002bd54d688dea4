// The Test tab's one-command buttons and the two output switches above the
// tabs: the "Output" check box and the large on/off button.

#include "core/link/commandtext.h"
#include "core/link/serialhandler.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "core/text/numbertext.h"
#include "link/pollpaused.h"
#include "shell/hmi.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

bool hmi::connectedOrSay()
{
    if (!isConnected)
        showError(message::NoConnectedDevice);
    return isConnected;
}

void hmi::Button_ID()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    const QString identity = serial->GetID();
    followUnit();
    ui.lineId->setText(identity);
}

void hmi::Button_Voltage()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    // A typo is refused as a value out of range is: it never becomes 0 V.
    double volts = 0.0;
    const bool set = parseNumber(ui.lineVoltage->text(), &volts) && serial->SetVoltage(volts);
    followUnit();
    if (!set)
        showError(message::CanNotSetVoltage);
}

void hmi::Button_Current()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    double amps = 0.0;
    const bool set = parseNumber(ui.lineCurrent->text(), &amps) && serial->SetCurrent(amps);
    followUnit();
    if (!set)
        showError(message::CanNotSetCurrent);
}

// A reading the supply did not give (no answer, another form, a value below
// 0) is said in a box, never shown as a number.
void hmi::Button_ReadVoltage()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    const std::optional<double> volts = serial->ReadVoltage();
    followUnit();
    if (!volts)
        showError(message::CanNotReadVoltage);
    else
        ui.lineReadVoltage->setText(readVoltageText(*volts));
}

void hmi::Button_ReadCurrent()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    const std::optional<double> amps = serial->ReadCurrent();
    followUnit();
    if (!amps)
        showError(message::CanNotReadCurrent);
    else
        ui.lineReadCurrent->setText(readCurrentText(*amps));
}

// Without a status byte the line says "Error", as the identity's does.
void hmi::Button_ReadStatus()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    const std::optional<unsigned char> status = serial->ReadStatus();
    followUnit();
    ui.lineStatus->setText(status ? statusText(static_cast<char>(*status)) : noReplyText());
}

void hmi::Button_OutputOn()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    serial->SetOutput(true);
    followUnit();
    outputOn = true;
}

void hmi::Button_OutputOff()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    serial->SetOutput(false);
    followUnit();
    outputOn = false;
}

// The check box switches the supply only: it leaves the poll's gate, the
// output flag and the on/off button alone.
void hmi::Checkbox_Output()
{
    if (!connectedOrSay())
        return;
    serial->SetOutput(ui.checkBox_Output->isChecked());
    followUnit();
}

void hmi::Button_OnOFF()
{
    if (!connectedOrSay())
        return;
    PollPaused paused(exchangesHeld);
    serial->SetOutput(!outputOn);
    followUnit();
    outputOn = !outputOn;
    showOnOffButton(outputOn);
}

void hmi::showOnOffButton(bool on)
{
    QPalette palette = ui.Button_OnOff->palette();
    ui.Button_OnOff->setText(on ? QStringLiteral("OFF") : QStringLiteral("ON"));
    palette.setColor(QPalette::Button, on ? Qt::red : Qt::cyan);
    ui.Button_OnOff->setAutoFillBackground(true);
    ui.Button_OnOff->setPalette(palette);
    ui.Button_OnOff->repaint();
}
