/*
 * Formats readings, set values, logger sums and server news as the texts a user sees. The
 * functions keep no state and check no ratings. Fixed printf formats serve where the number of
 * decimals must not change; QString::arg serves where trailing zeros should go. Both write a point
 * as the decimal mark, whatever the system's locale.
 */
#include "core/text/displaytext.h"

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
    // Widened through unsigned char, so that a byte of 0x80 or above tests as 128 to 255 and not
    // as a negative number.
    const auto bit = [status](int mask) { return (static_cast<unsigned char>(status) & mask) != 0; };
    QString text = bit(statusbit::Beep) ? QStringLiteral("Beep:on") : QStringLiteral("Beep:off");
    text += bit(statusbit::Output) ? QStringLiteral(" Output:on") : QStringLiteral(" Output:off");
    text += bit(statusbit::ConstantVoltage) ? QStringLiteral(" Mode:CV") : QStringLiteral(" Mode:CC");
    return text;
}

QString voltKnobText(int mode, double volts)
{
    // The number in front of the point in each format is a minimum width, not a limit: 5 V gives
    // "5.0", "5.00" or " 5" by range, and 12.34 V gives "12.3", "12.34" or "12".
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

namespace {

// Thousandths below 1 of the unit, where three decimals of it would show too little.
QString wholeOrMilli(double value, const char *unit)
{
    // The test rounds to four decimals, as the milli form shows them. 0.99994 becomes 9999 and
    // reads "999.9 mAh"; 0.99996 becomes 10000 and reads "1.000 Ah", where the milli form would
    // show "1000.0 mAh". Zero and negative values keep the whole unit.
    if (value > 0.0 && qRound64(value * 10000.0) < 10000)
        return QString::asprintf("%.1f m%s", value * 1000.0, unit);
    return QString::asprintf("%.3f %s", value, unit);
}

} // namespace

QString chargeText(double ampereHours)
{
    return wholeOrMilli(ampereHours, "Ah");
}

QString energyText(double wattHours)
{
    return wholeOrMilli(wattHours, "Wh");
}

QString runTimeText(double seconds)
{
    // Fractions are cut, not rounded, and a negative time counts as 0. 5025.9 s becomes 5025: 1
    // hour, 83 % 60 = 23 minutes, 45 seconds. The hours do not wrap at 24.
    const qint64 whole = qMax<qint64>(0, static_cast<qint64>(seconds));
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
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
    return QStringLiteral("0-%1V").arg(ratedVolts);
}

QString topAmpereRangeText(double ratedAmps)
{
    return QStringLiteral("0-%1A").arg(ratedAmps);
}

QString notSentVoltsText(double volts, double limit)
{
    // The refused value keeps the large display's decimals, while the limit drops its trailing
    // zeros: 31 against 30.0 reads "31.00 V; 0 to 30 V".
    return QStringLiteral("Not sent: %1 V; 0 to %2 V may be set now").arg(voltDisplayText(volts)).arg(limit);
}

QString notSentAmpsText(double amps, double limit)
{
    return QStringLiteral("Not sent: %1 A; 0 to %2 A may be set now").arg(ampereDisplayText(amps)).arg(limit);
}

QString remoteClientsText(int count)
{
    if (count <= 0)
        return QStringLiteral("No remote client");
    return count == 1 ? QStringLiteral("1 remote client") : QStringLiteral("%1 remote clients").arg(count);
}

QString servingText(const QString &address, quint16 port)
{
    return QStringLiteral("Serving SCPI on %1:%2").arg(address).arg(port);
}

QString notServingText(quint16 port, const QString &why)
{
    // The reason goes in last, so a "%1" inside it is not taken for a place to fill.
    return QStringLiteral("Can not serve SCPI on port %1: %2").arg(port).arg(why);
}

QString webViewersText(int count)
{
    if (count <= 0)
        return QStringLiteral("No viewer");
    return count == 1 ? QStringLiteral("1 viewer") : QStringLiteral("%1 viewers").arg(count);
}

QString webServingText(const QString &url)
{
    return QStringLiteral("Serving the web page on %1").arg(url);
}

QString webNotServingText(quint16 port, const QString &why)
{
    return QStringLiteral("Can not serve the web page on port %1: %2").arg(port).arg(why);
}

QString remoteRefusedText(const QString &peer, int most)
{
    return QStringLiteral("Refused a remote client (%1): %2 are served at most").arg(peer).arg(most);
}

QString playedAsText(int row, double cellVolts, double playedVolts)
{
    // The row is shown as it is given; a caller that counts from 0 has to add the 1 itself.
    return QStringLiteral("Row %1: %2 V played as %3 V, the most that may be set now")
        .arg(row)
        .arg(cellVolts)
        .arg(playedVolts);
}
