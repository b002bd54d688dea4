// voltiqon-cli serve: the tool as the owner of the line, serving other
// programs on the local socket and on TCP until SIGINT or SIGTERM.
#pragma once

#include "core/remote/listenaddress.h"

#include <optional>

class QString;
class QTextStream;
class SerialHandler;
class SupplyLink;

namespace cli {

struct Call;

// The web page and the metrics beside the instrument server.
struct WebOptions
{
    std::optional<ListenAddress> listen; // none: no web page
    bool watchOnly = false;              // the page refuses every set
};

// The link is open on portName and the unit identified. unitNews is the
// link's own port, heard only for its word that the unit was asked for its
// identity (a replug, a unit silent and back), which the web page names.
// Returns the exit status: Done after a signal, PortFailed when the TCP port
// or the web page's port cannot be had.
int serve(SupplyLink &link, const SerialHandler &unitNews, const QString &portName, const ListenAddress &listen,
          const WebOptions &web, QTextStream &out, QTextStream &err);

// The addresses and the page's options checked before the port is opened.
int prepareServe(Call &call);
// serve for a call that holds the port itself.
int serveCommand(Call &call);

} // namespace cli
