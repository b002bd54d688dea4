/*
 * Formats voltages, currents and the status byte as display texts. Each function works on its
 * arguments alone and keeps no state; none checks whether the value fits the unit or the range.
 */
#include "core/shell/displaytext.h"

#include "core/link/commandtext.h"
#include "core/panel/knobranges.h"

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
    // The cast keeps a byte with its top bit set, such as 0x80, from widening to a negative number
    // where char is signed.
    const auto bit = [status](int mask) { return (static_cast<unsigned char>(status) & mask) != 0; };
    QString text = bit(statusbit::Beep) ? QStringLiteral("Beep:on") : QStringLiteral("Beep:off");
    text += bit(statusbit::Output) ? QStringLiteral(" Output:on") : QStringLiteral(" Output:off");
    text += bit(statusbit::ConstantVoltage) ? QStringLiteral(" Mode:CV") : QStringLiteral(" Mode:CC");
    return text;
}

QString voltKnobText(int mode, double volts)
{
    // The range decides the decimals: 5 V reads "5.0" in LowVolt, "5.00" in MidVolt and " 5" in
    // HighVolt. An unknown mode gives an empty text.
    switch (mode) {
    case LowVolt:
        return QString::asprintf("%02.1f", volts);
    case MidVolt:
        return QString::asprintf("%04.2f", volts);
    case HighVolt:
        return QString::asprintf("%2.0f", volts);
    default:
        return QString();
    }
}

QString ampereKnobText(int mode, double value)
{
    switch (mode) {
    case LowAmpere:
        return QString::asprintf("%2.0f", value);
    case MidAmpere:
        return QString::asprintf("%3.2f", value);
    case HighAmpere:
        return QString::asprintf("%03.2f", value);
    default:
        return QString();
    }
}

QString voltDisplayText(double volts)
{
    return QString::asprintf("%04.2f", volts);
}

QString ampereDisplayText(double amps)
{
    return QString::asprintf("%4.3f", amps);
}

QString voltNoReadingText()
{
    return QStringLiteral("--.--");
}

QString ampereNoReadingText()
{
    return QStringLiteral("-.---");
}

QString readingLine(double volts, double amps)
{
    return QString::asprintf("%.2f %.3f", volts, amps);
}

QString topVoltRangeText(double ratedVolts)
{
    // arg() drops trailing zeros, so 30.0 gives "0-30V" and 2.5 would give "0-2.5V".
    return QStringLiteral("0-%1V").arg(ratedVolts);
}

QString topAmpereRangeText(double ratedAmps)
{
    return QStringLiteral("0-%1A").arg(ratedAmps);
}
