// Where the owner of a port (the window, or the tool's serve) listens for
// other programs on this machine, and how one of them asks it.
//
// The socket is named after the device node with its links resolved, so a
// link such as /dev/korad and the node it points to are one name: a program
// that finds the port held asks whoever holds it, whatever name each used.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The most bytes a local socket's path may hold (sockaddr_un's sun_path, its
// terminating zero left out).
inline constexpr int maxSocketPathBytes = 107;

// The local socket's path for a port ("korad", "/dev/ttyACM0", a by-id link):
// "$XDG_RUNTIME_DIR/voltiqon/scpi_dev_ttyACM0", or, where that would be too
// long for a socket, "$XDG_RUNTIME_DIR/voltiqon/scpi-" and 16 hex digits of
// the device path's digest. Empty when there is no runtime folder or the
// device does not exist.
QString ownerSocketPath(const QString &portName);

// Sends the lines (without their LF) to the owner's socket and reads one
// response line for each line that holds a query ("?"), within timeoutMs in
// all. Nothing when no owner answers there: no socket, a dead one, or no
// response in time.
std::optional<QList<QByteArray>> askOwner(const QString &socketPath, const QList<QByteArray> &lines,
                                          int timeoutMs = 5000);
