#include "report.h"

#include <QString>
#include <QTextStream>

void reportRow(const QString &figure, double measured, double ideal, const QString &unit, int decimals)
{
    const auto withUnit = [&](double value) { return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(unit); };
    QTextStream(stdout) << figure << '\t' << withUnit(measured) << '\t' << withUnit(ideal) << '\t'
                        << QString::number(measured / ideal, 'f', 3) << '\n';
}
