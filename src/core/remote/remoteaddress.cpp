/*
 * Splits the text into host and port by hand, and writes to the caller's struct only after the
 * last check, so a refused text leaves it unchanged.
 */
#include "core/remote/remoteaddress.h"

bool parseRemoteAddress(const QString &text, RemoteAddress *address)
{
    QString host;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0 || text.mid(close + 1, 1) != QLatin1String(":"))
            return false;
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
        if (!host.contains(QLatin1Char(':')))
            return false;
    } else {
        // Split at the last colon, a bare ::1 leaves a host that still holds a colon, which is
        // refused below.
        const int colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        host = text.left(colon);
        port = text.mid(colon + 1);
        if (host.contains(QLatin1Char(':')))
            return false;
    }
    if (host.isEmpty() || port.isEmpty() || port.size() > 5)
        return false;
    for (const QChar c : port) {
        // isDigit also accepts digits of other scripts, so ASCII is required too.
        if (!c.isDigit() || c.unicode() > 0x7f)
            return false;
    }
    const int number = port.toInt();
    if (number < 1 || number > 65535)
        return false;
    address->host = host;
    address->port = static_cast<quint16>(number);
    return true;
}
