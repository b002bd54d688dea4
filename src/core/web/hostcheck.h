// Which names a request may give as its Host: only the server's own. A page
// of another site that a browser was made to reach under a name of its own
// (DNS rebinding) is refused before anything is read or set.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

// localhost, 127.0.0.1, [::1], the listening address (every address of the
// machine while it listens on all of them), the machine's host name and its
// ".local" form; lower case, IPv6 addresses in brackets.
QStringList ownHostNames(const QHostAddress &listening);

// The Host header's name must be one of names, and its port, if it gives
// one, the server's; an empty or malformed Host is refused.
bool hostAllowed(const QByteArray &host, const QStringList &names, quint16 port);

// An Origin header ("http://name:port") that names one of the server's own
// hosts; "null" and any other scheme are foreign.
bool originAllowed(const QByteArray &origin, const QStringList &names, quint16 port);
