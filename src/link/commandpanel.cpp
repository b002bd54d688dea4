// The Test tab's one-command buttons and the two output switches above the
// tabs: the "Output" check box and the large on/off button.

#include "core/link/commandtext.h"
#include "core/link/lineworker.h"
#include "core/link/pollpaused.h"
#include "core/link/supplylink.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "core/text/numbertext.h"
#include "core/web/webfigures.h"
#include "shell/hmi.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>

bool hmi::connectedOrSay()
{
    if (!isConnected)
        showError(message::NoConnectedDevice);
    return isConnected;
}

// Each button's exchange holds the poll off the line until its outcome is
// shown, so that the poll's displays do not cover it.
template <typename Work, typename Show>
void hmi::testTabExchange(Work work, Show show)
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(*lineHold);
    line->run(this, std::move(work), [this, paused, show = std::move(show)](auto outcome) {
        followUnit();
        show(outcome);
    });
}

void hmi::Button_ID()
{
    testTabExchange([](SupplyLink &link) { return link.GetID(); },
                    [this](const QString &identity) { ui.lineId->setText(identity); });
}

// A typo is refused as a value out of range is: it never becomes 0 V.
void hmi::Button_Voltage()
{
    double volts = 0.0;
    const bool parsed = parseNumber(ui.lineVoltage->text(), &volts);
    testTabExchange([parsed, volts](SupplyLink &link) { return parsed && link.SetVoltage(volts); },
                    [this](bool set) {
                        if (!set)
                            showError(message::CanNotSetVoltage);
                    });
}

void hmi::Button_Current()
{
    double amps = 0.0;
    const bool parsed = parseNumber(ui.lineCurrent->text(), &amps);
    testTabExchange([parsed, amps](SupplyLink &link) { return parsed && link.SetCurrent(amps); },
                    [this](bool set) {
                        if (!set)
                            showError(message::CanNotSetCurrent);
                    });
}

// A reading the supply did not give (no answer, another form, a value below
// 0) is said in a box, never shown as a number.
void hmi::Button_ReadVoltage()
{
    testTabExchange([](SupplyLink &link) { return link.ReadVoltage(); },
                    [this](std::optional<double> volts) {
                        if (!volts)
                            showError(message::CanNotReadVoltage);
                        else
                            ui.lineReadVoltage->setText(readVoltageText(*volts));
                    });
}

void hmi::Button_ReadCurrent()
{
    testTabExchange([](SupplyLink &link) { return link.ReadCurrent(); },
                    [this](std::optional<double> amps) {
                        if (!amps)
                            showError(message::CanNotReadCurrent);
                        else
                            ui.lineReadCurrent->setText(readCurrentText(*amps));
                    });
}

// Without a status byte the line says "Error", as the identity's does.
void hmi::Button_ReadStatus()
{
    testTabExchange([](SupplyLink &link) { return link.ReadStatus(); },
                    [this](std::optional<unsigned char> status) {
                        ui.lineStatus->setText(status ? statusText(static_cast<char>(*status)) : noReplyText());
                    });
}

// The output flag is what the next click is taken against, so it changes
// with the click: a second click that comes before the first was sent sends
// the opposite, as it would after it. Once the switch is done, the supply's
// status says what both switches show.
void hmi::Button_OutputOn()
{
    if (!connectedOrSay())
        return;
    switchOutput(true, std::make_shared<PollPaused>(*lineHold));
}

void hmi::Button_OutputOff()
{
    if (!connectedOrSay())
        return;
    switchOutput(false, std::make_shared<PollPaused>(*lineHold));
}

void hmi::Checkbox_Output()
{
    if (!connectedOrSay())
        return;
    switchOutput(ui.checkBox_Output->isChecked(), nullptr);
}

void hmi::Button_OnOFF()
{
    if (!connectedOrSay())
        return;
    switchOutput(!outputOn, std::make_shared<PollPaused>(*lineHold));
}

// A switch whose status did not come may have reached the supply: the
// output is then shown on when it was asked on or was on, never off while it
// may be live.
void hmi::switchOutput(bool on, std::shared_ptr<PollPaused> paused)
{
    const bool wasOn = outputOn;
    outputOn = on;
    line->run(
        this,
        [on](SupplyLink &link) {
            link.SetOutput(on);
            return link.ReadStatus();
        },
        [this, paused, on, wasOn](std::optional<unsigned char> status) {
            followUnit();
            if (status)
                showOutputState(status);
            else
                showOutput(on || wasOn);
        });
}

// Whatever switched the output (a click, a client, the unit's own front
// panel), both switches show what the supply's status says. Without a status
// nothing new is known, and they keep what they showed.
void hmi::showOutputState(std::optional<unsigned char> status)
{
    if (status)
        showOutput((*status & statusbit::Output) != 0);
}

void hmi::showOutput(bool on)
{
    outputOn = on;
    showOnOffButton(on);
    const QSignalBlocker quiet(ui.checkBox_Output);
    ui.checkBox_Output->setChecked(on);
}

void hmi::showOnOffButton(bool on)
{
    QPalette palette = ui.Button_OnOff->palette();
    ui.Button_OnOff->setText(on ? QStringLiteral("OFF") : QStringLiteral("ON"));
    palette.setColor(QPalette::Button, on ? Qt::red : Qt::cyan);
    ui.Button_OnOff->setAutoFillBackground(true);
    ui.Button_OnOff->setPalette(palette);
    ui.Button_OnOff->repaint();
    showOnWeb([on](WebFigures &figures) { figures.outputOn.set(on ? 1.0 : 0.0, QDateTime::currentMSecsSinceEpoch()); });
}
