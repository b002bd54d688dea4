#include "core/sequences/reducedseries.h"

#include <algorithm>

ReducedSeries::ReducedSeries(int columns, double firstSpanS)
    : columns(columns)
    , span(firstSpanS)
{ }

void ReducedSeries::add(double timeS, double value)
{
    if (timeS < 0.0)
        return;
    while (timeS >= span * columns.size())
        mergeNeighbours();
    Column &column = columns[static_cast<int>(timeS / span)];
    if (column.count == 0) {
        column.least = column.greatest = value;
    } else {
        column.least = std::min(column.least, value);
        column.greatest = std::max(column.greatest, value);
    }
    ++column.count;
}

void ReducedSeries::mergeNeighbours()
{
    const int size = columns.size();
    for (int i = 0; i < size / 2; ++i) {
        const Column &a = columns.at(2 * i);
        const Column &b = columns.at(2 * i + 1);
        Column merged;
        merged.count = a.count + b.count;
        if (a.count && b.count) {
            merged.least = std::min(a.least, b.least);
            merged.greatest = std::max(a.greatest, b.greatest);
        } else if (a.count || b.count) {
            merged.least = a.count ? a.least : b.least;
            merged.greatest = a.count ? a.greatest : b.greatest;
        }
        columns[i] = merged;
    }
    std::fill(columns.begin() + size / 2, columns.end(), Column());
    span *= 2.0;
}

QVector<QPointF> ReducedSeries::points() const
{
    QVector<QPointF> drawn;
    for (int i = 0; i < columns.size(); ++i) {
        const Column &column = columns.at(i);
        if (column.count == 0)
            continue;
        const double middle = (i + 0.5) * span;
        drawn << QPointF(middle, column.least) << QPointF(middle, column.greatest);
    }
    return drawn;
}

int ReducedSeries::columnsInUse() const
{
    return static_cast<int>(std::count_if(columns.begin(), columns.end(), [](const Column &c) { return c.count > 0; }));
}
