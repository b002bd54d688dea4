/*
 * Builds the list of names the server answers to and tests Host and Origin headers against it.
 * Both sides are brought to one form, lower case with IPv6 in brackets, so that the final test is
 * a plain comparison of texts. An Origin is cut down to its host part and then takes the same path
 * as a Host.
 */
#include "core/web/hostcheck.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace {

QString nameOf(const QHostAddress &address)
{
    QHostAddress plain = address;
    // A scope such as "%eth0" belongs to the machine's interface and not to the name, so
    // fe80::1%eth0 is listed as "[fe80::1]".
    plain.setScopeId(QString());
    if (plain.protocol() == QAbstractSocket::IPv6Protocol) {
        bool isV4 = false;
        const quint32 v4 = plain.toIPv4Address(&isV4);
        if (isV4)
            return QHostAddress(v4).toString();
        return QLatin1Char('[') + plain.toString().toLower() + QLatin1Char(']');
    }
    return plain.toString();
}

} // namespace

QStringList ownHostNames(const QHostAddress &listening)
{
    QStringList names{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("[::1]")};
    const bool everyAddress = listening == QHostAddress(QHostAddress::Any)
        || listening == QHostAddress(QHostAddress::AnyIPv4) || listening == QHostAddress(QHostAddress::AnyIPv6);
    if (everyAddress) {
        for (const QHostAddress &address : QNetworkInterface::allAddresses())
            names << nameOf(address);
    } else if (!listening.isNull()) {
        names << nameOf(listening);
    }
    const QString host = QHostInfo::localHostName().toLower();
    if (!host.isEmpty())
        names << host << host + QStringLiteral(".local");
    names.removeDuplicates();
    return names;
}

bool hostAllowed(const QByteArray &host, const QStringList &names, quint16 port)
{
    const QString text = QString::fromLatin1(host).trimmed().toLower();
    if (text.isEmpty())
        return false;
    QString name = text;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const int end = text.indexOf(QLatin1Char(']'));
        if (end < 0)
            return false;
        // "[::1]:8080" splits into the name "[::1]" and the port "8080"; the brackets stay, as the
        // names in the list have them.
        name = text.left(end + 1);
        const QString rest = text.mid(end + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        name = text.section(QLatin1Char(':'), 0, 0);
        portText = text.section(QLatin1Char(':'), 1);
    } else if (text.contains(QLatin1Char(':'))) {
        // Several colons without brackets could be address or port, so the text is refused.
        return false;
    }
    // A trailing dot names the same host to a resolver.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // A Host without a port passes on its name alone.
    if (!portText.isNull()) {
        bool ok = false;
        const uint given = portText.toUInt(&ok);
        if (!ok || given != port)
            return false;
    }
    return names.contains(name);
}

bool originAllowed(const QByteArray &origin, const QStringList &names, quint16 port)
{
    const QByteArray scheme("http://");
    if (!origin.startsWith(scheme))
        return false;
    const QByteArray host = origin.mid(scheme.size());
    // An origin ends after its host and port; anything with a path is not one.
    if (host.contains('/') || host.isEmpty())
        return false;
    // A browser leaves the port out when it is the scheme's own: such a
    // page is on port 80, another origin unless the server listens there.
    const bool portGiven = host.contains(':') && !host.endsWith(']');
    return hostAllowed(portGiven ? host : host + QByteArray(":80"), names, port);
}
