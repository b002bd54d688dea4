// voltiqon-cli's dispatch: the options before the command, the table of
// commands and the words each takes, the link each one gets (the port opened,
// or the program that holds it asked through its socket, or a server over
// TCP), and the exit status, which also says when the output could not be
// written. The commands themselves live in a file per group.

#include "cli/cli.h"

#include "cli/call.h"
#include "cli/listcommand.h"
#include "cli/logcommand.h"
#include "cli/playcommand.h"
#include "cli/readcommands.h"
#include "cli/serve.h"
#include "cli/setcommands.h"
#include "cli/usage.h"

#include "core/link/commandtext.h"
#include "core/link/portholder.h"
#include "core/link/portlist.h"
#include "core/link/serialhandler.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/process/runtimefolder.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteaddress.h"
#include "core/remote/remotelink.h"
#include "core/settings/configvar.h"
#include "core/settings/statedratings.h"
#include "core/text/numbertext.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace cli {

namespace {

struct Command
{
    const char *name;
    // The arguments it takes, before its options.
    int count;
    // The options it takes, each with a value, in any order (and its flags).
    const char *options;
    std::function<int(Call &)> run;
    // Before the port is opened: the arguments checked, files read or made;
    // Done, or the status of a failure it has told.
    std::function<int(Call &)> prepare;
    // The options it takes without a value.
    const char *flags = "";
    // It must hold the port itself: never through its owner or a server.
    bool holdsPort = false;
    // It goes on when the unit does not answer yet (one still starting up,
    // or switched off), and asks for its identity again on its own.
    bool waitsForTheUnit = false;
};

const Command commands[] = {
    {"identify", 0, "", identify, nullptr},
    {"status", 0, "", status, nullptr},
    {"read", 0, "", read, nullptr},
    {"set-voltage", 1, "", [](Call &c) { return setValue(c, true); }, numberFromZero},
    {"set-current", 1, "", [](Call &c) { return setValue(c, false); }, numberFromZero},
    {"output", 1, "", [](Call &c) { return switchFunction(c, SupplySwitch::Output, "output"); }, onOrOff},
    {"ovp", 1, "",
     [](Call &c) { return switchFunction(c, SupplySwitch::OverVoltageProtection, "over-voltage protection"); },
     onOrOff},
    {"ocp", 1, "",
     [](Call &c) { return switchFunction(c, SupplySwitch::OverCurrentProtection, "over-current protection"); },
     onOrOff},
    {"beep", 1, "", [](Call &c) { return switchFunction(c, SupplySwitch::Beep, "beeper"); }, onOrOff},
    {"save", 1, "", [](Call &c) { return memory(c, &SupplyLink::SaveMemory, true); }, memoryNumber},
    {"recall", 1, "", [](Call &c) { return memory(c, &SupplyLink::RecallMemory, false); }, memoryNumber},
    {"play", 1, "--step", play, preparePlay},
    {"log", 0,
     "--period --duration --out --stop-current-below --stop-voltage-above --stop-voltage-below --stop-charge "
     "--stop-energy",
     logCommand, prepareLog, "--output-off-at-stop"},
    {"serve", 0, "--listen --http", serveCommand, prepareServe, "--http-watch-only", true, true},
};

// The command's arguments, then its options with their values; false when
// the words do not fit the command.
bool takeWords(const Command &command, const QStringList &words, Call *call)
{
    if (words.size() < command.count)
        return false;
    call->arguments = words.mid(0, command.count);
    const QStringList known = QString::fromLatin1(command.options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList flags = QString::fromLatin1(command.flags).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = command.count; i < words.size();) {
        const QString &word = words.at(i);
        if (call->options.contains(word))
            return false;
        if (flags.contains(word)) {
            call->options.insert(word, QString());
            ++i;
            continue;
        }
        if (!known.contains(word) || i + 1 >= words.size())
            return false;
        call->options.insert(word, words.at(i + 1));
        i += 2;
    }
    return true;
}

// Where the command goes: a port of this machine, or a server over TCP.
struct Target
{
    QString port = portName(1);
    std::optional<RemoteAddress> remote;
    std::optional<StatedRating> rating;
};

// How long a connection to an owner or a server may take to be made.
const int connectWaitMs = 5000;

int runCommand(const Command &command, Call &call, const Target &target)
{
    if (command.prepare) {
        const int prepared = command.prepare(call);
        if (prepared != Done)
            return prepared;
    }
    SerialHandler direct;
    std::unique_ptr<RemoteLink> remote;
    if (target.remote && command.holdsPort)
        return call.usageError(QStringLiteral("%1 holds a port of this machine: not with --remote").arg(call.name));
    if (!target.remote)
        sayRuntimeFolderRefused(call.err);
    if (target.remote) {
        const RemoteAddress address = *target.remote;
        // The address as the user wrote it; a host's text is never read as
        // placeholders (an IPv6 zone may be "%1").
        const QString named = QStringLiteral("%1:%2").arg(
            address.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address.host) : address.host,
            QString::number(address.port));
        remote = std::make_unique<RemoteLink>(
            [address](QString *error) { return tcpConnection(address.host, address.port, connectWaitMs, error); });
        if (!remote->Connect())
            return call.fail(PortFailed, QStringLiteral("cannot reach \"%1\": %2").arg(named, remote->ConnectError()));
        call.link = remote.get();
        call.remote = remote.get();
        call.ownerName = named;
    } else if (direct.OpenPortNamed(target.port)) {
        call.link = &direct;
        call.direct = &direct;
        // The user's word on a unit the family table does not know: the
        // settings' ratings by identity, and --rating for the unit found now.
        ConfigVar settings;
        direct.SetStatedRatings(readStatedRatings(settings));
        if (target.rating)
            direct.StateRatingOfNextUnknown(*target.rating);
    } else {
        // A port held by one of ours is reached through its owner, which
        // answers on a socket named after the device.
        const QString socket = ownerSocketPath(target.port);
        remote = std::make_unique<RemoteLink>(
            [socket](QString *error) { return localConnection(socket, connectWaitMs, error); });
        if (command.holdsPort || socket.isEmpty() || !remote->Connect()) {
            const std::optional<PortHolder> holder = portHolder(target.port);
            const QString why = portInUse(direct.port(), holder) ? QStringLiteral("it is ") + portInUseText(holder)
                                                                 : direct.port().errorString();
            return call.fail(PortFailed, QStringLiteral("cannot open the port \"%1\": %2").arg(target.port, why));
        }
        call.link = remote.get();
        call.remote = remote.get();
        call.ownerName = target.port;
    }
    if (target.rating && !call.direct)
        call.err << "voltiqon-cli: --rating not applied: the program that holds the port keeps its own settings\n";
    call.port = target.port;
    // The unit tells its model, its ratings and its line dialect; only a whole
    // identity names them.
    if (!call.link->Identify()) {
        if (!command.waitsForTheUnit)
            return call.link->SupplyAnswering()
                ? call.fail(NoAnswer, QStringLiteral("the supply's identity did not come whole"))
                : call.noAnswer();
        call.err << "voltiqon-cli: the supply did not tell its identity yet; asking again once a second\n";
        call.err.flush();
    }
    return command.run(call);
}

int dispatch(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Call call(out, err);
    QStringList words = arguments;
    if (words.contains(QStringLiteral("--help"))) {
        out << usage;
        return Done;
    }
    if (words.contains(QStringLiteral("--version"))) {
        out << "voltiqon-cli " << QCoreApplication::applicationVersion() << '\n';
        return Done;
    }
    Target target;
    bool portGiven = false;
    while (words.value(0) == QLatin1String("--port") || words.value(0) == QLatin1String("--remote")
           || words.value(0) == QLatin1String("--rating")) {
        const QString option = words.at(0);
        if (words.size() < 2)
            return call.usageError(option == QLatin1String("--port") ? QStringLiteral("--port needs a name")
                                       : option == QLatin1String("--rating")
                                       ? QStringLiteral("--rating needs VOLTS,AMPS")
                                       : QStringLiteral("--remote needs HOST:PORT"));
        const QString value = words.at(1);
        words = words.mid(2);
        if (option == QLatin1String("--rating")) {
            if (target.rating)
                return call.usageError(QStringLiteral("--rating given twice"));
            target.rating = parseStatedRating(value);
            if (!target.rating)
                return call.usageError(QStringLiteral("not a rating VOLTS,AMPS above 0 and at most %1,%2: \"%3\"")
                                           .arg(generalText(MostStatedVolts), generalText(MostStatedAmps), value));
            continue;
        }
        if (option == QLatin1String("--port")) {
            if (portGiven)
                return call.usageError(QStringLiteral("--port given twice"));
            portGiven = true;
            target.port = resolvePortName(value);
            if (target.port.isEmpty())
                return call.usageError(QStringLiteral("no such port name: \"%1\"").arg(value));
            continue;
        }
        RemoteAddress address;
        if (target.remote)
            return call.usageError(QStringLiteral("--remote given twice"));
        if (!parseRemoteAddress(value, &address))
            return call.usageError(QStringLiteral("not HOST:PORT or [IPv6]:PORT: \"%1\"").arg(value));
        target.remote = address;
    }
    if (portGiven && target.remote)
        return call.usageError(QStringLiteral("--remote and --port together"));
    if (words.isEmpty())
        return call.usageError(QStringLiteral("no command"));
    if (words.first() == QLatin1String("list")) {
        if (target.remote)
            return call.usageError(QStringLiteral("list lists the ports of this machine: not with --remote"));
        return listPorts(words.mid(1) + (portGiven ? QStringList{target.port} : QStringList()), out, err);
    }

    call.name = words.takeFirst();
    for (const Command &command : commands) {
        if (call.name != QLatin1String(command.name))
            continue;
        if (!takeWords(command, words, &call))
            return call.wrongArguments();
        return runCommand(command, call, target);
    }
    return call.usageError(QStringLiteral("unknown command \"%1\"").arg(call.name));
}

} // namespace

void sayRuntimeFolderRefused(QTextStream &err)
{
    const QString refusal = runtimeFolderRefusal();
    if (!refusal.isEmpty())
        err << "voltiqon-cli: " << runtimeFolderRefusedText(refusal) << '\n' << Qt::flush;
}

// A script that reads the output must never take a write that failed (a full
// disk, a closed pipe) for a result.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // A reader that went away (`| head`) is an output that cannot be
    // written: said with status 5, not a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const int status = dispatch(arguments, out, err);
    out.flush();
    const auto *device = qobject_cast<const QFileDevice *>(out.device());
    if (out.status() == QTextStream::Ok && (!device || device->error() == QFileDevice::NoError))
        return status;
    err << "voltiqon-cli: cannot write the output: "
        << (device ? device->errorString() : QStringLiteral("the stream failed")) << '\n';
    return CannotWrite;
}

} // namespace cli
