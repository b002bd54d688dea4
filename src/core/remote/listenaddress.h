// Where the instrument server listens on TCP, as a user writes it:
// "5026", "0.0.0.0:5025", "[::1]:5025".
#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// The port instruments of this kind listen on for their command language.
inline constexpr quint16 DefaultScpiPort = 5025;

struct ListenAddress
{
    // Only this machine unless another address is asked for.
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = DefaultScpiPort;
};

// "[ADDR:]PORT"; an IPv6 address stands in brackets. Port 0 takes any free
// port. Nothing for text that is not that form.
std::optional<ListenAddress> parseListenAddress(const QString &text);

// The same form back: "127.0.0.1:5025", "[::1]:5025".
QString listenAddressText(const QHostAddress &address, quint16 port);
