#include "core/remote/scpitext.h"

QByteArray scpiVoltsText(double volts)
{
    return QByteArray::number(volts, 'f', 2);
}

QByteArray scpiAmpsText(double amps)
{
    return QByteArray::number(amps, 'f', 3);
}

QByteArray scpiWattsText(double watts)
{
    return QByteArray::number(watts, 'f', 3);
}

QByteArray scpiNotANumber()
{
    return QByteArrayLiteral("9.91E37");
}
