/*
 * Shows up to 300 samples as one curve over two member arrays. The constructor fills the arrays,
 * SetupPlot() hangs the curve on them, and from then on AddSample() and ClearSamples() change them
 * and replot. storedSamples is both the fill level and the next free slot.
 */
#include "sequences/plot.h"

#include <QPen>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_magnifier.h>

#include <cmath>

Plot::Plot(QWidget *parent)
    : QwtPlot(parent)
    , storedSamples(0)
{
    // Changes show at the next explicit replot only, one redraw per sample.
    setAutoReplot(false);
    setTitle(QStringLiteral("Current output"));

    auto *plotCanvas = new QwtPlotCanvas;
    setCanvas(plotCanvas);
    setCanvasBackground(QBrush(QColor(0, 110, 0, 127), Qt::SolidPattern));
    setContentsMargins(5, 5, 5, 0);
    setGeometry(20, 20, 500, 300);

    grid = new QwtPlotGrid;
    grid->setPen(QColor(255, 255, 0, 127), 0.0, Qt::DotLine);
    grid->enableX(true);
    grid->enableXMin(true);
    grid->enableY(true);
    grid->enableYMin(true);
    grid->attach(this);

    for (int i = 0; i < capacity; ++i) {
        xValues[i] = i;
        yValues[i] = 0.0;
    }
}

Plot::~Plot() = default;

void Plot::SetupPlot()
{
    for (int i = 0; i < capacity; ++i) {
        xValues[i] = i;
        // One period takes 2 * pi * 15.28 * 3, about 288 points, so the 300 points hold slightly
        // more than one wave.
        yValues[i] = std::sin((i / 15.28) * (1.0 / 3.0));
    }

    auto *magnifier = new QwtPlotMagnifier(canvas());
    magnifier->setMouseButton(Qt::LeftButton, Qt::NoModifier);

    curve = new QwtPlotCurve(QString());
    curve->setRawSamples(xValues, yValues, capacity);
    curve->setPen(QColor(255, 255, 0, 255), 1.0, Qt::SolidLine);
    curve->attach(this);
    replot();
}

void Plot::SetAxisTitles(const QString &xTitle, const QString &yTitle)
{
    setAxisTitle(QwtPlot::xBottom, xTitle);
    setAxisTitle(QwtPlot::yLeft, yTitle);
}

void Plot::SetYScale(double min, double max)
{
    setAxisScale(QwtPlot::yLeft, min, max, 0.0);
}

void Plot::ClearSamples()
{
    for (int i = 0; i < capacity; ++i) {
        xValues[i] = i;
        // The curve spans all 300 points whatever is stored, so slots not yet filled draw as a
        // line at 0.
        yValues[i] = 0.0;
    }
    replot();
    storedSamples = 0;
}

void Plot::AddSample(double amperes)
{
    // Valid slots are 0 to 299: with 300 stored, the sample is dropped without a redraw.
    if (storedSamples > capacity - 1)
        return;
    yValues[storedSamples] = amperes;
    ++storedSamples;
    replot();
}

int Plot::SampleCapacity() const
{
    return capacity;
}

double Plot::SampleAt(int index) const
{
    return yValues[index];
}
