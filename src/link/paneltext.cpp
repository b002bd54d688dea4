/*
 * Turns readings and the status byte into display text; a width pads but never cuts, so 123.456
 * gives 123.46 as a voltage.
 */
#include "link/paneltext.h"

#include <QString>

QString readVoltageText(double volts)
{
    return QString::asprintf("%5.2f", volts);
}

QString readCurrentText(double amps)
{
    return QString::asprintf("%5.3f", amps);
}

QString statusText(char status)
{
    // The cast keeps bytes from 0x80 up non-negative where char is signed.
    const auto bit = [status](int mask) { return (static_cast<unsigned char>(status) & mask) != 0; };
    QString text = bit(0x10) ? QStringLiteral("Beep:on") : QStringLiteral("Beep:off");
    text += bit(0x40) ? QStringLiteral(" Output:on") : QStringLiteral(" Output:off");
    text += bit(0x01) ? QStringLiteral(" Mode:CV") : QStringLiteral(" Mode:CC");
    return text;
}
