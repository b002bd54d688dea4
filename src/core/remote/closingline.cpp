#include "core/remote/closingline.h"

#include <QRegularExpression>

namespace {

// No answer of the server's language ends so: answers are numbers, quoted
// strings, an identity of fields between commas or an error entry.
const QByteArray closing = "; closing this connection";

} // namespace

QByteArray busyClosingLine(int most)
{
    return "Voltiqon serves " + QByteArray::number(most) + " programs already" + closing;
}

QByteArray otherDeviceClosingLine(const QString &device)
{
    return "Voltiqon now holds another port (" + device.toUtf8() + ")" + closing;
}

std::optional<OwnerClosing> ownerClosingOf(const QByteArray &line)
{
    QByteArray text = line;
    if (text.endsWith('\r'))
        text.chop(1);
    if (!text.startsWith("Voltiqon ") || !text.endsWith(closing))
        return std::nullopt;
    text.chop(closing.size());
    static const QRegularExpression busy(QStringLiteral("^Voltiqon serves ([0-9]{1,4}) programs already$"));
    OwnerClosing said;
    said.why = QString::fromUtf8(text);
    const QRegularExpressionMatch many = busy.match(said.why);
    said.busy = many.hasMatch();
    said.most = said.busy ? many.captured(1).toInt() : 0;
    return said;
}
