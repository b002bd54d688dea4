#include "core/link/commandtext.h"

#include <QByteArray>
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

QString replyText(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    QByteArray text = zero >= 0 ? bytes.left(zero) : bytes;
    // The line end of the line dialect is not part of the value.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromUtf8(text);
}
