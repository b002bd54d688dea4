// Connecting to the supply and the live status: the port choice, the open,
// and the 500 ms poll of the measured voltage and current.

#include "core/link/linehold.h"
#include "core/link/lineworker.h"
#include "core/link/portholder.h"
#include "core/link/portlist.h"
#include "core/link/serialhandler.h"
#include "core/link/setlimits.h"
#include "core/link/unitmodels.h"
#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "core/settings/statedratings.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "core/text/numbertext.h"
#include "core/web/webfigures.h"
#include "panel/knobsettling.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/hmi.h"

#include <QDateTime>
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

    struct Opened
    {
        bool opened = false;
        QString inUse; // who holds the port, when another program does
        std::optional<unsigned char> status;
    };
    const char number = static_cast<char>(comPort);
    // The user's ratings for units the family table does not know, as the
    // settings hold them at this Connect.
    const StatedRatings stated = readStatedRatings(*config);
    line->runOnPort(
        this,
        [found, number, stated](SerialHandler &link) {
            link.SetStatedRatings(stated);
            Opened result;
            // A port that vanished with its device was closed by the link and
            // opens here again; one that is open already refuses.
            result.opened = found.isEmpty() ? link.OpenPort(number) : link.OpenPortNamed(found);
            if (!result.opened) {
                // A port another program holds is named with that program in
                // the status line, under whichever name it opened the device;
                // a port of our own that is open already changes nothing.
                const std::optional<PortHolder> holder = deviceHolder(link.port().portName());
                if (!link.port().isOpen() && portInUse(link.port(), holder))
                    result.inUse
                        = QStringLiteral("%1 is %2").arg(portShownName(link.port().portName()), portInUseText(holder));
                return result;
            }
            // The unit tells its model and its line dialect; one that answers
            // neither is polled as a silent supply, and asked again by the
            // poll. Until then the window shows what the link now speaks to,
            // an unknown classic unit, never the unit of an earlier Connect.
            // A unit may be on already (it keeps its last state, or its own
            // panel switched it): the switches show what it says. A silent
            // one is not kept waiting for twice; the poll asks it once it
            // has answered.
            if (link.Identify())
                result.status = link.ReadStatus();
            return result;
        },
        [this](const Opened &result) {
            if (!result.opened) {
                if (!result.inUse.isEmpty())
                    sayInStatusLine(result.inUse);
                showError(message::WrongComPort);
                return;
            }
            isConnected = true;
            showSupplyLamp(true, false);
            showUnit();
            showOutputState(result.status);
            showFunctionStates(result.status);
            lineHold->statusJustRead();
            // Other programs on this machine find the port's owner by the port.
            serveRemote();
            // A reconnect after an unplug leaves a running recording or play as
            // it was: the samples keep their numbers, and the poll stays off
            // the line until they end.
            if (!lineHold->recording())
                plot->ClearSamples();
        });
}

bool hmi::screenUpdateAllowed() const
{
    return lineHold->mayPoll(isConnected);
}

void hmi::UpdateScreen()
{
    // One poll at a time on the line's queue: a tick while the last poll has
    // not come back is skipped.
    const std::optional<LineHold::PollTurn> turn = lineHold->takePoll(isConnected);
    if (!turn)
        return;
    struct Poll
    {
        bool identified = true;
        std::optional<double> volts;
        std::optional<double> amps;
        std::optional<unsigned char> status;
    };
    // Every few seconds the poll asks for the status as well: the unit's own
    // front panel may switch the output.
    const bool withStatus = turn->withStatus;
    line->run(
        this,
        [withStatus](SupplyLink &link) {
            Poll poll;
            bool identifiedNow = false;
            if (!link.Identified()) {
                poll.identified = identifiedNow = link.Identify();
                if (!poll.identified)
                    return poll;
            }
            poll.volts = link.ReadVoltage();
            poll.amps = link.ReadCurrent();
            // A unit that has just told its identity tells its output too.
            if (withStatus || identifiedNow)
                poll.status = link.ReadStatus();
            return poll;
        },
        [this](const Poll &poll) {
            lineHold->pollCameBack();
            followUnit();
            showOutputState(poll.status);
            // What began meanwhile (a play, a log, a button's exchange) has
            // the displays and the knob now; the poll's outcome is left.
            if (screenUpdateAllowed())
                showPoll(poll.identified, poll.volts, poll.amps);
        });
}

void hmi::showPoll(bool identified, std::optional<double> volts, std::optional<double> amps)
{
    showOnWeb([&](WebFigures &figures) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        figures.answering = volts && amps;
        figures.measuredVolts.set(identified ? volts : std::nullopt, now);
        figures.measuredAmps.set(identified ? amps : std::nullopt, now);
        figures.measuredWatts.set(identified && volts && amps ? std::optional<double>(*volts * *amps) : std::nullopt,
                                  now);
    });
    if (!identified) {
        showNoReading();
        return;
    }
    ui.lcdVoltage->display(volts ? voltDisplayText(*volts) : voltNoReadingText());
    ui.lcdCurrent->display(amps ? ampereDisplayText(*amps) : ampereNoReadingText());
    if (!volts || !amps) {
        showNoReading();
        return;
    }
    showSupplyLamp(true, true);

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
    if (!line->view().identified) {
        ui.lcdVoltage->display(voltNoReadingText());
        ui.lcdCurrent->display(ampereNoReadingText());
    }
    showSupplyLamp(false, false);
}

// The lamp's colours take effect at its next repaint, and a lamp that is lit
// already gets none from being lit again: after an unplug it would stay green
// until something else drew it. Each outcome asks for its repaint.
// A log at "max" asks for the lamp at every sample: it is repainted only
// when its colour changes, as setChecked repaints it when it goes on or off.
void hmi::showSupplyLamp(bool answered, bool blink)
{
    const QColor before = led->onColor1();
    if (!answered) {
        led->setRed();
        led->setChecked(true);
    } else {
        led->setGreen();
        if (blink) {
            ledBlink = !ledBlink;
            led->setChecked(ledBlink);
        }
    }
    if (led->onColor1() != before)
        led->update();
}

namespace {

// The model beside what may be set now: a unit not yet identified, or one
// the family table does not know, is shown held to the cautious ratings, or
// with the rating its user stated.
QString unitText(const LineView &link)
{
    return unitLimitsText(link.unit, link.limits);
}

} // namespace

// The unit's model on the Config tab, and what may be set now as the top
// ranges of the knobs; a knob in its top range takes the new scale without
// sending anything.
void hmi::showUnit()
{
    unitShown = unitText(line->view());
    ui.label_Model->setText(unitShown);
    // A long identity may run past the label; the whole text is its tip.
    ui.label_Model->setToolTip(unitShown);
    showWindowTitle();
    showSetLimits();
    const LineView view = line->view();
    showOnWeb([&view](WebFigures &figures) {
        figures.model = view.identified ? (view.unit.known() ? view.unit.name : view.unit.identity) : QString();
        figures.port = view.portName;
        figures.ratedVolts = view.unit.ratedVolts;
        figures.ratedAmps = view.unit.ratedAmps;
        figures.limitVolts = view.limits.volts;
        figures.limitAmps = view.limits.amps;
    });
}

void hmi::showSetLimits()
{
    const SetLimits limits = line->view().limits;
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
    if (unitText(line->view()) != unitShown)
        showUnit();
}
