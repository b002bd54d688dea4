/*
 * Turns a listen setting into an address with a port, and back into text. The pattern settles only
 * the shape; the port's range and the address itself are checked after it.
 */
#include "core/remote/listenaddress.h"

#include <QRegularExpression>

std::optional<ListenAddress> parseListenAddress(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^(?:(\[[0-9A-Fa-f:.]+\]|[0-9.]+):)?(\d{1,5})$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    ListenAddress listen;
    bool number = false;
    const uint port = match.captured(2).toUInt(&number);
    // Five digits can reach 99999: 70000 passes the pattern and is refused here, before the cast
    // would wrap it to 4464.
    if (!number || port > 65535)
        return std::nullopt;
    listen.port = static_cast<quint16>(port);
    QString host = match.captured(1);
    if (host.isEmpty())
        return listen;
    const bool bracketed = host.startsWith(QLatin1Char('['));
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (!address.setAddress(host))
        return std::nullopt;
    // An IPv6 address without brackets would be ambiguous with the port; an
    // IPv4 one in brackets is no form anyone writes.
    if (bracketed != (address.protocol() == QAbstractSocket::IPv6Protocol))
        return std::nullopt;
    listen.address = address;
    return listen;
}

QString listenAddressText(const QHostAddress &address, quint16 port)
{
    const QString form
        = address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2");
    return form.arg(address.toString()).arg(port);
}
