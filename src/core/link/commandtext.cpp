#include "core/link/commandtext.h"

#include <QString>

QString portName(int portNumber)
{
    if (portNumber == 1)
        return QStringLiteral("korad");
    if (portNumber >= 2 && portNumber <= 16)
        return QStringLiteral("COM%1").arg(portNumber);
    return QString();
}

// Values of ten and more need no leading zero to fill five characters. A
// negative zero is written as the zero it is.
QString voltageSetCommand(double volts)
{
    volts += 0.0;
    return QString::asprintf(volts >= 10.0 ? "VSET1:%5.2f" : "VSET1:%05.2f", volts);
}

QString currentSetCommand(double amps)
{
    amps += 0.0;
    return QString::asprintf(amps >= 1.0 ? "ISET1:%5.3f" : "ISET1:%05.3f", amps);
}

QString switchCommand(SupplySwitch which, bool on)
{
    const char *name = "OUT";
    switch (which) {
    case SupplySwitch::Output:
        break;
    case SupplySwitch::OverVoltageProtection:
        name = "OVP";
        break;
    case SupplySwitch::OverCurrentProtection:
        name = "OCP";
        break;
    case SupplySwitch::Beep:
        name = "BEEP";
        break;
    }
    return QString::fromLatin1(name) + (on ? QLatin1Char('1') : QLatin1Char('0'));
}

int switchStatusBit(SupplySwitch which)
{
    switch (which) {
    case SupplySwitch::Output:
        return statusbit::Output;
    case SupplySwitch::OverVoltageProtection:
        return statusbit::OverVoltageProtection;
    case SupplySwitch::OverCurrentProtection:
        return statusbit::OverCurrentProtection;
    case SupplySwitch::Beep:
        return statusbit::Beep;
    }
    return 0;
}

QString memoryCommand(bool save, int number)
{
    return (save ? QStringLiteral("SAV%1") : QStringLiteral("RCL%1")).arg(number);
}

namespace {

const int numberLength = 5;

// The reply without the dialect's line end; false when the dialect's LF is
// missing. Some units end with CR LF.
bool withoutLineEnd(QByteArray *bytes, bool lineDialect)
{
    if (!lineDialect)
        return true;
    if (!bytes->endsWith('\n'))
        return false;
    bytes->chop(1);
    if (bytes->endsWith('\r'))
        bytes->chop(1);
    return true;
}

// Digits around one point, with that many before it and exactly that many
// after it, and nothing else. The reader asks this of every reply bit by bit,
// on the line's thread, so it is a plain look at the bytes.
bool numberShaped(const QByteArray &text, int fewestWhole, int mostWhole, int decimals)
{
    const int point = text.indexOf('.');
    if (point < fewestWhole || point > mostWhole || text.size() != point + 1 + decimals)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        if (i != point && (text.at(i) < '0' || text.at(i) > '9'))
            return false;
    }
    return true;
}

bool isStrayByte(char byte)
{
    return byte == '\x01' || byte == '\xBC';
}

} // namespace

bool replyAtFullLength(const QByteArray &bytes, ReplyForm form, bool lineDialect)
{
    if (lineDialect)
        return bytes.endsWith('\n');
    switch (form) {
    case ReplyForm::Status:
        return bytes.size() == 1;
    case ReplyForm::Text:
        return false;
    case ReplyForm::AmpsWithStray:
        return bytes.size() == numberLength + 1;
    default:
        return bytes.size() == numberLength && replyNumber(bytes, form, false).has_value();
    }
}

bool numbersAlike(ReplyForm a, ReplyForm b)
{
    const auto amps = [](ReplyForm form) { return form == ReplyForm::Amps || form == ReplyForm::AmpsWithStray; };
    return (a == ReplyForm::Volts && b == ReplyForm::Volts) || (amps(a) && amps(b));
}

bool replyShortOfLength(const QByteArray &bytes, ReplyForm form, bool lineDialect)
{
    if (form == ReplyForm::Status || form == ReplyForm::Text)
        return false;
    if (lineDialect)
        return !bytes.endsWith('\n') && bytes.size() < numberLength + 2;
    if (bytes.size() >= numberLength)
        return false;
    // Whole with all its decimals, a missing leading digit aside.
    return !replyNumber(bytes, form == ReplyForm::Volts ? ReplyForm::Volts : ReplyForm::Amps, false).has_value();
}

int replyBytesStillDue(const QByteArray &bytes, ReplyForm form, bool lineDialect)
{
    if (form != ReplyForm::Volts && form != ReplyForm::Amps && form != ReplyForm::AmpsWithStray)
        return 0;
    if (bytes.contains('\n'))
        return 0;
    for (const char byte : bytes) {
        if (byte != '.' && (byte < '0' || byte > '9'))
            return 0;
    }
    const int decimals = form == ReplyForm::Volts ? 2 : 3;
    const int point = bytes.indexOf('.');
    const int due = point < 0 ? qMax(1 + decimals, numberLength - int(bytes.size()))
                              : qMax(0, decimals - (bytes.size() - point - 1));
    return due + (lineDialect ? 1 : 0);
}

std::optional<double> replyNumber(const QByteArray &bytes, ReplyForm form, bool lineDialect)
{
    QByteArray text = bytes;
    if (!withoutLineEnd(&text, lineDialect))
        return std::nullopt;
    if (form == ReplyForm::AmpsWithStray && !text.isEmpty() && isStrayByte(text.back()))
        text.chop(1);
    // A classic reply that runs on into a line end (a unit of the dialect
    // asked without it) still holds its number.
    if (!lineDialect && text.endsWith('\n'))
        text.chop(1);
    // "%05.2f" and "%05.3f", the leading digit possibly missing.
    const bool shaped = form == ReplyForm::Volts
        ? numberShaped(text, 1, 2, 2)
        : (form == ReplyForm::Amps || form == ReplyForm::AmpsWithStray) && numberShaped(text, 0, 1, 3);
    if (!shaped)
        return std::nullopt;
    return text.toDouble();
}

std::optional<unsigned char> replyStatus(const QByteArray &bytes, bool lineDialect)
{
    QByteArray text = bytes;
    if (!withoutLineEnd(&text, lineDialect) || text.size() != 1)
        return std::nullopt;
    return static_cast<unsigned char>(text.at(0));
}

QString noReplyText()
{
    return QStringLiteral("Error");
}

QString replyText(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    QByteArray text = zero >= 0 ? bytes.left(zero) : bytes;
    // The line end of the line dialect is not part of the value.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromUtf8(text);
}
