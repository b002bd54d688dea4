#include "sequences/logplot.h"

#include "core/sequences/logfile.h"
#include "shell/displaycolours.h"

#include <QPen>

#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_series_data.h>

namespace {

// The curve reads the reduced series in place, as Qwt's own examples feed
// their curves, instead of a copy of its points at every redraw.
class ReducedSeriesData : public QwtSeriesData<QPointF>
{
public:
    explicit ReducedSeriesData(const ReducedSeries *series)
        : series(series)
    { }

    size_t size() const override { return static_cast<size_t>(series->pointCount()); }
    QPointF sample(size_t i) const override { return series->pointAt(static_cast<int>(i)); }
    QRectF boundingRect() const override { return qwtBoundingRect(*this); }

private:
    const ReducedSeries *series;
};

} // namespace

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

    // Where the two scales meet (a 10 ohm load) the curves lie on each other:
    // the current, dashed, narrower and on top, lets the voltage show beside
    // it and through its gaps.
    voltageCurve = new QwtPlotCurve(QStringLiteral("Voltage"));
    voltageCurve->setPen(voltageColour, 4.0);
    voltageCurve->setYAxis(QwtPlot::yLeft);
    voltageCurve->setData(new ReducedSeriesData(&volts));
    voltageCurve->attach(this);
    currentCurve = new QwtPlotCurve(QStringLiteral("Current"));
    QPen dashed(currentColour, 2.0, Qt::CustomDashLine);
    dashed.setDashPattern({3.0, 3.0});
    currentCurve->setPen(dashed);
    currentCurve->setYAxis(QwtPlot::yRight);
    currentCurve->setZ(voltageCurve->z() + 1.0);
    currentCurve->setData(new ReducedSeriesData(&amps));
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
    replot();
}
