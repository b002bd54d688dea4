/*
 * Builds the name and the text of a measurement file in memory; storing them is left to the
 * caller.
 */
#include "core/sequences/measurement.h"

#include "core/text/numbertext.h"

#include <QByteArray>
#include <QString>

QString measurementFileName(int saveNumber)
{
    return QStringLiteral("CurrentMeasurement_%1.csv").arg(saveNumber, 3, 10, QLatin1Char('0'));
}

QByteArray measurementCsv(const double *samples, int count)
{
    QString text = QStringLiteral("Messung,Strom/A\n");
    // Rows count from 1, the array from 0; a count of 0 leaves the header alone.
    for (int n = 1; n <= count; ++n)
        text += QStringLiteral("%1,").arg(n) + generalText(samples[n - 1]) + QLatin1Char('\n');
    return text.toLocal8Bit();
}
