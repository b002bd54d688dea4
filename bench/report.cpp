/*
 * Turns measured figures into tab-separated lines of six columns on standard output. The public
 * row functions format their numbers as text in one unit and precision and pass them to a single
 * printer, which alone knows the column order. Nothing is kept between calls.
 */
#include "report.h"

#include <QString>
#include <QTextStream>

#include <algorithm>

namespace {

QString withUnit(double value, const QString &unit, int decimals)
{
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(unit);
}

void printRow(const QString &figure, const QString &measured, const QString &wire, const QString &pauses,
              const QString &ideal, double ratio)
{
    QTextStream(stdout) << figure << '\t' << measured << '\t' << wire << '\t' << pauses << '\t' << ideal << '\t'
                        << QString::number(ratio, 'f', 3) << '\n';
}

} // namespace

// The ratio comes from the unrounded values, so it can differ slightly from one worked out from
// the printed columns.
void reportExchangeRow(const QString &figure, double measuredMs, double wireMs, double pausesMs, int decimals)
{
    const QString ms = QStringLiteral("ms");
    const double ideal = wireMs + pausesMs;
    printRow(figure, withUnit(measuredMs, ms, decimals), withUnit(wireMs, ms, decimals),
             withUnit(pausesMs, ms, decimals), withUnit(ideal, ms, decimals), measuredMs / ideal);
}

void reportRow(const QString &figure, double measured, double ideal, const QString &unit, int decimals)
{
    // Dashes fill the wire and pause columns, so that the ideal and the ratio stay in their
    // places.
    const QString none = QStringLiteral("-");
    printRow(figure, withUnit(measured, unit, decimals), none, none, withUnit(ideal, unit, decimals), measured / ideal);
}

void reportSpreadRow(const QString &figure, std::vector<double> runs, double goal, bool atMost, const QString &unit,
                     int decimals)
{
    // Without runs there is no least, most or median to take, so no row is printed.
    if (runs.empty())
        return;
    std::sort(runs.begin(), runs.end());
    // An even number of runs has no middle one, so the two beside the middle are averaged: 1, 2,
    // 4, 9 gives 3.
    const double median
        = runs.size() % 2 == 1 ? runs[runs.size() / 2] : (runs[runs.size() / 2 - 1] + runs[runs.size() / 2]) / 2.0;
    const QString spread = QStringLiteral(" [%1 runs: min %2, median %3, max %4; goal %5 %6]")
                               .arg(runs.size())
                               .arg(runs.front(), 0, 'f', decimals)
                               .arg(median, 0, 'f', decimals)
                               .arg(runs.back(), 0, 'f', decimals)
                               .arg(atMost ? QStringLiteral("at most") : QStringLiteral("at least"))
                               .arg(withUnit(goal, unit, decimals));
    const QString none = QStringLiteral("-");
    printRow(figure + spread, withUnit(median, unit, decimals), none, none, withUnit(goal, unit, decimals),
             median / goal);
}

double wireMs(int bytes)
{
    // For 11 bytes that is 110 bits, or about 11.46 ms.
    return bytes * 10.0 / 9600.0 * 1000.0;
}
