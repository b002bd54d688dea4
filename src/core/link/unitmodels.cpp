#include "core/link/unitmodels.h"

#include <QByteArray>

#include <algorithm>

namespace {

struct Listed
{
    const char *maker;
    const char *name;
    // The model's name as it stands in the identity with every blank removed.
    const char *inIdentity;
    double volts;
    double amps;
};

// Longer names first: "RND320-KA3005P" holds "KA3005P", "LABPS3005D" holds "PS3005D".
const Listed family[] = {
    {"RND", "320-KA3005P", "RND320-KA3005P", 30.0, 5.0},
    {"RND", "320-KD3005P", "RND320-KD3005P", 30.0, 5.0},
    {"Velleman", "LABPS3005D", "VELLEMANLABPS3005D", 30.0, 5.0},
    {"Velleman", "PS3005D", "VELLEMANPS3005D", 30.0, 5.0},
    {"Tenma", "72-2540", "TENMA72-2540", 30.0, 5.0},
    {"Tenma", "72-2535", "TENMA72-2535", 30.0, 3.0},
    {"Tenma", "72-2550", "TENMA72-2550", 60.0, 3.0},
    {"Korad", "KD6005P", "KD6005P", 60.0, 5.0},
    {"Korad", "KA3005P", "KA3005P", 30.0, 5.0},
    {"Korad", "KD3005P", "KD3005P", 30.0, 5.0},
    {"Stamos", "S-LS-31", "S-LS-31", 30.0, 5.0},
};

bool printable(char c)
{
    return c >= 0x20 && c < 0x7f;
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// A stray byte in front of the first reply after power-on, bytes after the
// text, the line end: none of it is the identity.
QString receivedIdentity(const QByteArray &identity)
{
    QByteArray text = identity;
    while (!text.isEmpty() && !printable(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && !printable(text.back()))
        text.chop(1);
    return QString::fromLatin1(text.trimmed());
}

bool wholeIdentity(const QByteArray &identity)
{
    // The shortest identity of the family has twelve characters; six leave
    // room for unlisted units and none for a reply of another request.
    const int shortest = 6;
    const QString text = receivedIdentity(identity);
    if (text.size() < shortest)
        return false;
    const bool textOnly = std::all_of(text.begin(), text.end(), [](QChar c) { return printable(c.toLatin1()); });
    const bool letters = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    const bool digits = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (!textOnly || !letters || !digits)
        return false;
    // A late copy of an answer glued to the next one repeats the answer's
    // start or its end further on, apart from where it first stands.
    const int piece = qMin(shortest, text.size() / 2);
    const QString start = text.left(piece);
    const QString end = text.right(piece);
    return text.indexOf(start, piece) < 0 && text.lastIndexOf(end, text.size() - 2 * piece) < 0;
}

UnitModel modelOf(const QByteArray &identity)
{
    const QString received = receivedIdentity(identity);
    // Without the serial number, which could hold anything, and without blanks,
    // which some units leave out.
    QString compact = received.left(received.indexOf(QLatin1String(" SN:"))).toUpper();
    compact.remove(QLatin1Char(' '));
    for (const Listed &listed : family) {
        if (compact.contains(QLatin1String(listed.inIdentity)))
            return {QString::fromLatin1(listed.maker), QString::fromLatin1(listed.name), listed.volts, listed.amps,
                    received};
    }
    return {QString(), QString(), cautiousVolts, cautiousAmps, received};
}

QString modelText(const UnitModel &model)
{
    const QString ratings = QStringLiteral("%1 V, %2 A").arg(number(model.ratedVolts), number(model.ratedAmps));
    // A unit that told no identity at all is unknown without a name.
    if (!model.known() && model.identity.isEmpty())
        return QStringLiteral("Unknown unit: held to %1").arg(ratings);
    if (!model.known())
        return QStringLiteral("Unknown unit (%1): held to %2").arg(model.identity, ratings);
    return QStringLiteral("%1 %2: %3").arg(model.maker, model.name, ratings);
}
