/*
 * Turns list positions, a save number and samples into a period, an axis limit, a file name and
 * file text, sharing no state.
 */
#include "sequences/measurement.h"

#include "shell/numbertext.h"

#include <QByteArray>
#include <QString>

int timeChoiceMs(int item)
{
    static const int periods[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
    // An empty selection arrives as 0, since VoltPlayRun() adds 1 to a currentIndex() of -1; it
    // must not index the array.
    if (item < 1 || item > 8)
        return 100;
    return periods[item - 1];
}

double axisMaximum(int item)
{
    static const double maxima[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
    if (item < 1 || item > 9)
        return 1.0;
    return maxima[item - 1];
}

QString measurementFileName(int saveNumber)
{
    return QStringLiteral("CurrentMeasurement_%1.csv").arg(saveNumber, 3, 10, QLatin1Char('0'));
}

QByteArray measurementCsv(const double *samples, int count)
{
    QString text = QStringLiteral("Messung,Strom/A\n");
    for (int n = 1; n <= count; ++n)
        text += QStringLiteral("%1,").arg(n) + generalText(samples[n - 1]) + QLatin1Char('\n');
    return text.toLocal8Bit();
}
