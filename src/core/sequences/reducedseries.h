// A series of any length in a fixed amount of memory, for drawing: the run is
// cut into a fixed number of columns, each keeping only the least and the
// greatest value in it. When the run outgrows the columns, neighbours merge
// and each column spans twice the time. A 24-hour run at the line's rate
// draws as fast as a minute.
#pragma once

#include <QPointF>
#include <QVector>

class ReducedSeries
{
public:
    explicit ReducedSeries(int columns = 512, double firstSpanS = 0.1);

    void add(double timeS, double value);
    // Two points per column that holds values, at its middle: its least and
    // its greatest value.
    QVector<QPointF> points() const;
    // The same points one at a time, for a chart that reads the series in
    // place: pointCount() of them, in the order of time.
    int pointCount() const { return 2 * static_cast<int>(used.size()); }
    QPointF pointAt(int index) const;
    int columnsInUse() const;
    double columnSpan() const { return span; }

private:
    struct Column
    {
        int count = 0;
        double least = 0;
        double greatest = 0;
    };
    void mergeNeighbours();

    QVector<Column> columns;
    // The columns that hold values, in order.
    QVector<int> used;
    double span;
};
