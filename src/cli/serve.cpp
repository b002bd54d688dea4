// voltiqon-cli serve: its options, and the instrument server, the web page
// and the port tried again after an unplug, until a signal ends it.

#include "cli/serve.h"

#include "cli/call.h"
#include "cli/cli.h"
#include "core/link/serialhandler.h"
#include "core/process/endsignals.h"
#include "core/process/runtimefolder.h"
#include "core/remote/linkinstrument.h"
#include "core/remote/listenaddress.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteserver.h"
#include "core/text/programversion.h"
#include "core/web/webserver.h"
#include "core/web/webtext.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace cli {

namespace {

// How often a port that went away is tried again.
const int reopenEveryMs = 1000;

// The one line that says serve is ready, which scripts may wait for.
QString servingText(const RemoteServer &server)
{
    const QString tcp = listenAddressText(server.tcpAddress(), server.tcpPort());
    if (server.localPath().isEmpty())
        return QStringLiteral("Serving on %1").arg(tcp);
    return QStringLiteral("Serving on %1 and %2").arg(tcp, server.localPath());
}

} // namespace

int serve(SupplyLink &link, const SerialHandler &unitNews, const QString &portName, const ListenAddress &listen,
          const WebOptions &web, QTextStream &out, QTextStream &err)
{
    // A client's request has no next poll to wait for: a reading that got no
    // proper reply from a supply that speaks is asked once more.
    link.AskReadingsTwice(true);
    LinkInstrument instrument(link);
    RemoteServer server(instrument, programVersion());
    if (!server.listenTcp(listen.address, listen.port)) {
        err << "voltiqon-cli: cannot listen on " << listenAddressText(listen.address, listen.port) << ": "
            << server.errorString() << '\n';
        return PortFailed;
    }
    // The page's work runs as a client's does here: at once, on serve's one
    // thread, between the instrument server's turns. serve polls only while
    // someone watches.
    WebServer page(instrument);
    page.setPollsForViewers(true);
    page.setWatchOnly(web.watchOnly);
    page.setCounts([&] {
        WebCounts counts;
        counts.exchanges = link.ExchangesMade();
        counts.exchangesFailed = link.ExchangesFailed();
        counts.clients = server.clientCount();
        return counts;
    });
    const auto tellUnit = [&] {
        const UnitModel &unit = link.Unit();
        if (!link.Identified())
            page.setUnit(QString(), portName, std::nullopt, std::nullopt);
        else
            page.setUnit(unit.known() ? unit.name : unit.identity, portName, unit.ratedVolts, unit.ratedAmps);
    };
    QObject::connect(&unitNews, &SerialHandler::UnitIdentified, &page, tellUnit);
    tellUnit();
    if (web.listen && !page.listen(web.listen->address, web.listen->port)) {
        err << "voltiqon-cli: cannot serve the web page on " << listenAddressText(web.listen->address, web.listen->port)
            << ": " << page.errorString() << '\n';
        return PortFailed;
    }
    server.serveDevice(portName);
    // Without a runtime folder (a session without one, or one that is not
    // the user's alone, which was said already) TCP still serves.
    if (!server.listenLocal(portName) && runtimeFolderRefusal().isEmpty())
        err << "voltiqon-cli: no local socket: " << server.errorString() << '\n';
    // Ctrl+C and SIGTERM end it through the event loop, so that the server
    // removes its sockets.
    EndSignals ending({SIGINT, SIGTERM});
    if (!ending.isCatching()) {
        err << "voltiqon-cli: cannot make a pipe: " << ending.errorString() << '\n';
        return CannotWrite;
    }
    QObject::connect(&ending, &EndSignals::arrived, [] { QCoreApplication::quit(); });

    // After an unplug the clients keep being served (with no readings) while
    // the port is tried again; the unit that comes back tells its model, and
    // a device node of another name gets the local socket named after it,
    // its clients told that the port now leads elsewhere.
    QTimer reopen;
    QObject::connect(&reopen, &QTimer::timeout, [&] {
        if (link.LinkOpen()) {
            if (!link.Identified())
                link.Identify();
            return;
        }
        if (!link.ReopenLink())
            return;
        link.Identify();
        server.serveDevice(portName);
        if (server.localPath() != ownerSocketPath(portName))
            server.listenLocal(portName);
    });
    reopen.start(reopenEveryMs);

    out << servingText(server) << '\n';
    if (page.isListening())
        out << "Web page on " << page.pageUrl() << '\n';
    out.flush();
    QCoreApplication::exec();
    return Done;
}

int prepareServe(Call &call)
{
    for (const QString &option : {QStringLiteral("--listen"), QStringLiteral("--http")}) {
        if (!call.options.contains(option))
            continue;
        const std::optional<ListenAddress> listen = parseListenAddress(call.options.value(option));
        if (!listen)
            return call.usageError(QStringLiteral("not [ADDR:]PORT: \"%1\"").arg(call.options.value(option)));
        if (option == QLatin1String("--listen"))
            call.listen = *listen;
        else
            call.web.listen = *listen;
    }
    call.web.watchOnly = call.options.contains(QStringLiteral("--http-watch-only"));
    if (call.web.watchOnly && !call.web.listen)
        return call.usageError(QStringLiteral("--http-watch-only without --http"));
    return Done;
}

int serveCommand(Call &call)
{
    return serve(*call.link, *call.direct, call.port, call.listen, call.web, call.out, call.err);
}

} // namespace cli
