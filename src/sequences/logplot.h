// The logger's chart: voltage on the left axis and current on the right, over
// the seconds since the start, the whole run in view, each in the colour of
// its large display and the current dashed. It draws from reduced
// copies of the two series, so its memory and its drawing time do not grow
// with the run.
#pragma once

#include "core/sequences/reducedseries.h"

#include <qwt_plot.h>

class QwtPlotCurve;
struct LogSample;

class LogPlot : public QwtPlot
{
    Q_OBJECT

public:
    explicit LogPlot(QWidget *parent);

    void clear();
    void add(const LogSample &sample);
    // Draws what was added since the last redraw.
    void redraw();

private:
    QwtPlotCurve *voltageCurve;
    QwtPlotCurve *currentCurve;
    ReducedSeries volts;
    ReducedSeries amps;
};
