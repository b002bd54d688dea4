/*
 * Condenses a time series of any length into a fixed number of columns, each keeping the least and
 * greatest value of its time span. When a sample falls past the last column, neighbours merge in
 * pairs and the span doubles. The list of used columns stays in ascending order, so the points
 * come out by time.
 */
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
    // One doubling may not be enough: with 4 columns of 1 s, a sample at 9 s doubles the span
    // twice, to 4 s, and lands in column 2. The column count must be even, since merging works in
    // pairs.
    while (timeS >= span * columns.size())
        mergeNeighbours();
    const int index = static_cast<int>(timeS / span);
    Column &column = columns[index];
    if (column.count == 0) {
        used.insert(std::lower_bound(used.begin(), used.end(), index), index);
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
        // An empty column's extremes are no readings and must stay out of the comparison.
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
    used.clear();
    for (int i = 0; i < size / 2; ++i) {
        if (columns.at(i).count > 0)
            used << i;
    }
}

QPointF ReducedSeries::pointAt(int index) const
{
    // Two points per used column: index 5 is the greatest value of the third one.
    const int column = used.at(index / 2);
    const Column &values = columns.at(column);
    return QPointF((column + 0.5) * span, index % 2 == 0 ? values.least : values.greatest);
}

QVector<QPointF> ReducedSeries::points() const
{
    QVector<QPointF> drawn;
    for (int i = 0; i < pointCount(); ++i)
        drawn << pointAt(i);
    return drawn;
}

int ReducedSeries::columnsInUse() const
{
    return static_cast<int>(used.size());
}
