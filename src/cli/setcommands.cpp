// voltiqon-cli's sets: a value, a switch or a memory, each held to what may be
// set now and confirmed by the supply, or refused by the owner of the port.

#include "cli/setcommands.h"

#include "cli/call.h"
#include "cli/cli.h"
#include "core/link/serialhandler.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/link/switchcheck.h"
#include "core/link/unitmodels.h"
#include "core/text/numbertext.h"

#include <optional>

namespace cli {

// The range waits for the unit's model; a value that is no number is refused
// before the port is touched.
int numberFromZero(Call &call)
{
    double value = 0.0;
    if (parseNumber(call.arguments.at(0), &value) && value >= 0.0)
        return Done;
    return call.usageError(QStringLiteral("not a number from 0: \"%1\"").arg(call.arguments.at(0)));
}

int setValue(Call &call, bool voltage)
{
    const SetLimits limits = setLimitsNow(*call.link);
    const double limit = voltage ? limits.volts : limits.amps;
    double value = 0.0;
    if (!parseNumberInRange(call.arguments.at(0), 0.0, limit, &value)) {
        // A unit held to the cautious cap says so, and how to lift it.
        const QString held = limits.cautious ? QStringLiteral("; %1 (state its rating with --rating VOLTS,AMPS)")
                                                   .arg(unitLimitsText(call.link->Unit(), limits))
                                             : QString();
        return call.usageError(QStringLiteral("not a number from 0 to %1 (%2): \"%3\"%4")
                                   .arg(generalText(limit), voltage ? QStringLiteral("V") : QStringLiteral("A"),
                                        call.arguments.at(0), held));
    }
    const bool confirmed = voltage ? call.link->SetVoltage(value) : call.link->SetCurrent(value);
    if (confirmed)
        return Done;
    const QString set = voltage ? voltageSetCommand(value) : currentSetCommand(value);
    if (const std::optional<int> refusal = call.refused(set))
        return *refusal;
    if (!call.link->SupplyAnswering())
        return call.noAnswer();
    return call.fail(NotConfirmed, QStringLiteral("the supply did not confirm %1").arg(set));
}

int onOrOff(Call &call)
{
    const QString state = call.arguments.at(0);
    return state == QLatin1String("on") || state == QLatin1String("off") ? Done : call.wrongArguments();
}

// Switches one of the supply's functions and checks its bit in the status.
int switchFunction(Call &call, SupplySwitch which, const char *what)
{
    const QString state = call.arguments.at(0);
    switch (switchChecked(*call.link, which, state == QLatin1String("on"))) {
    case SwitchOutcome::Done:
        return Done;
    case SwitchOutcome::Refused:
        if (const std::optional<int> refusal = call.refused(switchCommand(which, state == QLatin1String("on"))))
            return *refusal;
        return call.fail(NotConfirmed, QStringLiteral("the supply's %1 did not switch %2").arg(what, state));
    case SwitchOutcome::NoAnswer:
        break;
    }
    return call.noReading();
}

int memoryNumber(Call &call)
{
    bool whole = false;
    const int number = call.arguments.at(0).toInt(&whole);
    if (whole && number >= 1 && number <= SerialHandler::memories)
        return Done;
    return call.usageError(
        QStringLiteral("not a memory from 1 to %1: \"%2\"").arg(SerialHandler::memories).arg(call.arguments.at(0)));
}

// Stores or recalls a memory; the supply confirms nothing, but must answer.
int memory(Call &call, bool (SupplyLink::*command)(int), bool save)
{
    const int number = call.arguments.at(0).toInt();
    // Through an owner, the owner's rule refuses it.
    if (!save && call.direct && !recallAllowed(setLimitsNow(*call.link)))
        return call.fail(UsageError,
                         QStringLiteral("%1 not sent: %2").arg(memoryCommand(false, number), cautiousCapText()));
    if (!(call.link->*command)(number)) {
        if (const std::optional<int> refusal = call.refused(memoryCommand(save, number)))
            return *refusal;
    }
    return call.link->ReadStatus() ? Done : call.noReading();
}

} // namespace cli
