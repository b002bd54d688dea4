// voltiqon-cli serve: the tool as the owner of the line, serving other
// programs on the local socket and on TCP until SIGINT or SIGTERM.
#pragma once

class QString;
class QTextStream;
class SerialHandler;
struct ListenAddress;

namespace cli {

// The link is open and the unit identified. Returns the exit status: Done
// after a signal, PortFailed when the TCP port cannot be had.
int serve(SerialHandler &link, const QString &portName, const ListenAddress &listen, QTextStream &out,
          QTextStream &err);

} // namespace cli
