// What the voltage and the current knob share: a turn, a preset, and the way
// of a set value to the supply. Each knob's own file names its target.

#include "core/link/lineworker.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "panel/knobsettling.h"
#include "panel/knobtarget.h"
#include "shell/hmi.h"

#include <QLCDNumber>
#include <qwt_knob.h>

#include <utility>

void hmi::knobTurned(KnobSend &send, const KnobTarget &target, double value, bool asText)
{
    if (!isConnected || knobSettling)
        return;
    sendKnobValue(send, target, value, asText);
}

// The range switch is settled quietly: its clamp may pass through a value
// (20 V clamped to 5 V on the way to 3.3 V) that must not reach the supply.
// A preset above what may be set now leaves the knob where it is.
void hmi::presetKnob(KnobSend &send, const KnobTarget &target, QwtKnob *knob, const std::function<void()> &toRange,
                     double position, double value)
{
    if (!isConnected)
        return;
    if (withinLimit(value, line->view().limits.*(target.limit))) {
        {
            KnobSettling settling(knobSettling);
            toRange();
        }
        knob->setValue(position);
    }
    sendKnobValue(send, target, value, true);
}

void hmi::sendKnobValue(KnobSend &send, const KnobTarget &target, double value, bool asText)
{
    const double limit = line->view().limits.*(target.limit);
    if (!withinLimit(value, limit)) {
        sayInStatusLine(target.notSentText(value, limit));
        return;
    }
    // A knob turned fast sends the value it stands at once the set under
    // way is done, and none of those it passed meanwhile.
    if (send.inFlight) {
        send.latest = value;
        send.asText = asText;
        return;
    }
    postKnobValue(send, target, value, asText);
}

void hmi::postKnobValue(KnobSend &send, const KnobTarget &target, double value, bool asText)
{
    send.inFlight = true;
    const auto command = target.command;
    line->run(
        this, [command, value](SupplyLink &link) { (link.*command)(value); },
        [this, &send, &target, value, asText] {
            send.inFlight = false;
            followUnit();
            QLCDNumber *display = ui.*(target.display);
            if (asText)
                display->display(target.displayText(value));
            else
                display->display(value);
            sayInStatusLine(QString());
            if (const std::optional<double> latest = std::exchange(send.latest, std::nullopt))
                sendKnobValue(send, target, *latest, send.asText);
        });
}
