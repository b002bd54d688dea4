#include "core/remote/httprequest.h"

#include <QRegularExpression>
#include <QString>

bool looksLikeHttp(const QByteArray &line)
{
    // A method and a header's name are tokens; a command's header holds
    // colons too, but never one followed by a blank.
    static const QRegularExpression requestLine(
        QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+ [^ ]+ HTTP/[0-9](\\.[0-9])?\\r?$"));
    static const QRegularExpression headerLine(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+:[ \\t]"));
    const QString text = QString::fromLatin1(line);
    return requestLine.match(text).hasMatch() || headerLine.match(text).hasMatch();
}
