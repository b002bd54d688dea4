// The Test tab's one-command buttons and the two output switches above the
// tabs: the "Output" check box and the large on/off button.

#include "core/link/commandtext.h"
#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "core/text/numbertext.h"
#include "core/web/webfigures.h"
#include "link/pollpaused.h"
#include "shell/hmi.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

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
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    line->run(
        this, [](SerialHandler &link) { return link.GetID(); },
        [this, paused](const QString &identity) {
            followUnit();
            ui.lineId->setText(identity);
        });
}

void hmi::Button_Voltage()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    // A typo is refused as a value out of range is: it never becomes 0 V.
    double volts = 0.0;
    const bool parsed = parseNumber(ui.lineVoltage->text(), &volts);
    line->run(
        this, [parsed, volts](SerialHandler &link) { return parsed && link.SetVoltage(volts); },
        [this, paused](bool set) {
            followUnit();
            if (!set)
                showError(message::CanNotSetVoltage);
        });
}

void hmi::Button_Current()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    double amps = 0.0;
    const bool parsed = parseNumber(ui.lineCurrent->text(), &amps);
    line->run(
        this, [parsed, amps](SerialHandler &link) { return parsed && link.SetCurrent(amps); },
        [this, paused](bool set) {
            followUnit();
            if (!set)
                showError(message::CanNotSetCurrent);
        });
}

// A reading the supply did not give (no answer, another form, a value below
// 0) is said in a box, never shown as a number.
void hmi::Button_ReadVoltage()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    line->run(
        this, [](SerialHandler &link) { return link.ReadVoltage(); },
        [this, paused](std::optional<double> volts) {
            followUnit();
            if (!volts)
                showError(message::CanNotReadVoltage);
            else
                ui.lineReadVoltage->setText(readVoltageText(*volts));
        });
}

void hmi::Button_ReadCurrent()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    line->run(
        this, [](SerialHandler &link) { return link.ReadCurrent(); },
        [this, paused](std::optional<double> amps) {
            followUnit();
            if (!amps)
                showError(message::CanNotReadCurrent);
            else
                ui.lineReadCurrent->setText(readCurrentText(*amps));
        });
}

// Without a status byte the line says "Error", as the identity's does.
void hmi::Button_ReadStatus()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    line->run(
        this, [](SerialHandler &link) { return link.ReadStatus(); },
        [this, paused](std::optional<unsigned char> status) {
            followUnit();
            ui.lineStatus->setText(status ? statusText(static_cast<char>(*status)) : noReplyText());
        });
}

// The output flag is what the next click is taken against, so it changes
// with the click: a second click that comes before the first was sent sends
// the opposite, as it would after it.
void hmi::Button_OutputOn()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    outputOn = true;
    line->run(
        this, [](SerialHandler &link) { link.SetOutput(true); }, [this, paused] { followUnit(); });
}

void hmi::Button_OutputOff()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    outputOn = false;
    line->run(
        this, [](SerialHandler &link) { link.SetOutput(false); }, [this, paused] { followUnit(); });
}

// The check box switches the supply only: it leaves the poll's gate, the
// output flag and the on/off button alone.
void hmi::Checkbox_Output()
{
    if (!connectedOrSay())
        return;
    const bool on = ui.checkBox_Output->isChecked();
    line->run(
        this, [on](SerialHandler &link) { link.SetOutput(on); }, [this] { followUnit(); });
}

void hmi::Button_OnOFF()
{
    if (!connectedOrSay())
        return;
    auto paused = std::make_shared<PollPaused>(exchangesHeld);
    const bool on = !outputOn;
    outputOn = on;
    line->run(
        this, [on](SerialHandler &link) { link.SetOutput(on); },
        [this, paused, on] {
            followUnit();
            showOnOffButton(on);
        });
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
