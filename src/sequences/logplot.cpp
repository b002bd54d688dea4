#include "sequences/logplot.h"

#include "core/sequences/logfile.h"

#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

LogPlot::LogPlot(QWidget *parent)
    : QwtPlot(parent)
{
    setAutoReplot(false);
    setCanvasBackground(QColor(0, 0, 0));
    setAxisTitle(QwtPlot::xBottom, QStringLiteral("Time / s"));
    setAxisTitle(QwtPlot::yLeft, QStringLiteral("Voltage / V"));
    setAxisTitle(QwtPlot::yRight, QStringLiteral("Current / A"));
    enableAxis(QwtPlot::yRight);

    auto *grid = new QwtPlotGrid;
    grid->setPen(QColor(255, 255, 255, 60), 0.0, Qt::DotLine);
    grid->attach(this);

    voltageCurve = new QwtPlotCurve(QStringLiteral("Voltage"));
    // Wider, so that it shows beside the current where the two lie on each other.
    voltageCurve->setPen(Qt::cyan, 3.0);
    voltageCurve->setYAxis(QwtPlot::yLeft);
    voltageCurve->attach(this);
    currentCurve = new QwtPlotCurve(QStringLiteral("Current"));
    currentCurve->setPen(Qt::red, 1.0);
    currentCurve->setYAxis(QwtPlot::yRight);
    currentCurve->attach(this);
}

void LogPlot::clear()
{
    volts = ReducedSeries();
    amps = ReducedSeries();
    redraw();
}

void LogPlot::add(const LogSample &sample)
{
    if (sample.hasVolts)
        volts.add(sample.elapsedS, sample.volts);
    if (sample.hasAmps)
        amps.add(sample.elapsedS, sample.amps);
}

void LogPlot::redraw()
{
    voltageCurve->setSamples(volts.points());
    currentCurve->setSamples(amps.points());
    replot();
}
