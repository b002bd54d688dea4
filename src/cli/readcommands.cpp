// voltiqon-cli identify, status and read: what the supply tells, one line
// each, or the reason it told nothing.

#include "cli/readcommands.h"

#include "cli/call.h"
#include "cli/cli.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/link/unitmodels.h"
#include "core/text/displaytext.h"

#include <QTextStream>

#include <optional>

namespace cli {

int identify(Call &call)
{
    call.out << call.link->Unit().identity << '\n'
             << unitLimitsText(call.link->Unit(), setLimitsNow(*call.link)) << '\n';
    return Done;
}

// A one-shot reading that got no proper answer (dropped by a unit that wants
// a gap between requests, late, garbled) has no next poll: it is asked once
// more.
int status(Call &call)
{
    call.link->AskReadingsTwice(true);
    const std::optional<unsigned char> byte = call.link->ReadStatus();
    if (!byte)
        return call.noReading();
    call.out << statusText(static_cast<char>(*byte)) << '\n';
    return Done;
}

int read(Call &call)
{
    call.link->AskReadingsTwice(true);
    const std::optional<double> volts = call.link->ReadVoltage();
    if (!volts)
        return call.noReading();
    const std::optional<double> amps = call.link->ReadCurrent();
    if (!amps)
        return call.noReading();
    call.out << readingLine(*volts, *amps) << '\n';
    return Done;
}

} // namespace cli
