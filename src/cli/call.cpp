// voltiqon-cli: the failures every command tells the same way, each with its
// exit status, and the one reading of a time option.

#include "cli/call.h"

#include "cli/cli.h"
#include "core/link/supplylink.h"
#include "core/remote/remotelink.h"
#include "core/text/numbertext.h"

#include <QTextStream>

namespace cli {

namespace {

const double longestMs = 86400000.0; // a day, for a step or a period

} // namespace

int Call::fail(int status, const QString &what) const
{
    err << "voltiqon-cli: " << what << '\n';
    return status;
}

int Call::usageError(const QString &what) const
{
    return fail(UsageError, what + QStringLiteral(" (see voltiqon-cli --help)"));
}

int Call::wrongArguments() const
{
    return usageError(QStringLiteral("wrong arguments for %1").arg(name));
}

int Call::noAnswer() const
{
    // An owner that closed the connection itself said why: that is no
    // silent supply. One that serves as many programs as it takes
    // leaves the port as busy as a port another program holds.
    if (remote && remote->OwnerBusy())
        return fail(PortFailed,
                    QStringLiteral("Voltiqon on %1 serves %2 programs already")
                        .arg(ownerName, QString::number(remote->OwnerServes())));
    if (remote && !remote->OwnerClosed().isEmpty())
        return fail(NoAnswer,
                    QStringLiteral("the owner of the port closed the connection: %1").arg(remote->OwnerClosed()));
    return fail(NoAnswer, QStringLiteral("the supply did not answer"));
}

int Call::noReading() const
{
    return link->SupplyAnswering() ? fail(NoAnswer, QStringLiteral("the supply's reply was no reading")) : noAnswer();
}

std::optional<int> Call::refused(const QString &set) const
{
    switch (link->LastRefusal()) {
    case SetRefusal::None:
        break;
    case SetRefusal::OutOfRange:
        return fail(UsageError,
                    QStringLiteral("%1 not sent: the program that holds the port allows less now").arg(set));
    case SetRefusal::Busy:
        return fail(NotConfirmed,
                    QStringLiteral("%1 not sent: the program that holds the port is playing or recording").arg(set));
    }
    return std::nullopt;
}

int Call::cannotWrite(const QString &what, const QString &reason) const
{
    return fail(CannotWrite, QStringLiteral("cannot write %1: %2").arg(what, reason));
}

// Whole milliseconds from `least` up to a day; the fallback when the option is not given.
bool millisecondsOf(const Call &call, const char *option, int least, int fallback, int *ms)
{
    *ms = fallback;
    if (!call.options.contains(QLatin1String(option)))
        return true;
    double number = 0.0;
    if (!parseNumber(call.options.value(QLatin1String(option)), &number) || number < least || number > longestMs
        || number != int(number))
        return false;
    *ms = int(number);
    return true;
}

} // namespace cli
