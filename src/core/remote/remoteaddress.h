// Where a server listens, as a user writes it: "HOST:PORT" with an IPv4
// address or a name, or "[IPv6]:PORT".
#pragma once

#include <QString>

struct RemoteAddress
{
    QString host;
    quint16 port = 0;
};

// False for anything else: no port, a port outside 1 to 65535, an empty
// host, or an IPv6 address without its brackets (its colons would hide the
// port).
bool parseRemoteAddress(const QString &text, RemoteAddress *address);
