// The recorder's chart: the demonstration curve, clearing, adding samples up to
// the buffer's end, the scales and titles, and that the curve draws straight
// from the buffer. And the reduced series the logger's chart draws from.

#include "core/sequences/reducedseries.h"
#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/teststand.h"

#include <QApplication>
#include <QGroupBox>
#include <QTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_magnifier.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <cmath>

namespace {

QwtPlotCurve *curveOf(Plot &plot)
{
    const QwtPlotItemList curves = plot.itemList(QwtPlotItem::Rtti_PlotCurve);
    return curves.size() == 1 ? static_cast<QwtPlotCurve *>(curves.first()) : nullptr;
}

// Counts the redraws of the plot's canvas.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A shown plot, set up as the window sets it up.
struct ShownPlot
{
    ShownPlot()
        : plot(&host)
    {
        plot.SetupPlot();
        host.resize(540, 340);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        plot.canvas()->installEventFilter(&counter);
        QCoreApplication::processEvents();
        counter.paints = 0;
    }
    // Redraws that happened since the last call.
    int newPaints()
    {
        QCoreApplication::processEvents();
        const int paints = counter.paints;
        counter.paints = 0;
        return paints;
    }

    QWidget host;
    Plot plot;
    PaintCounter counter;
};

} // namespace

class PlotTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void placedInTheRecorderGroup()
    {
        hmi window;
        auto *plot = window.findChild<Plot *>();
        QCOMPARE(window.plot, plot);
        QCOMPARE(plot->parentWidget(), window.ui.groupBox_2);
        QCOMPARE(plot->geometry(), QRect(20, 20, 500, 300));
        QCOMPARE(plot->title().text(), QStringLiteral("Current output"));
        QCOMPARE(plot->SampleCapacity(), 300);
        QVERIFY(!plot->autoReplot());
    }

    void look()
    {
        ShownPlot shown;
        Plot &plot = shown.plot;
        QCOMPARE(plot.canvasBackground().color(), QColor(0, 110, 0, 127));
        QCOMPARE(plot.canvasBackground().style(), Qt::SolidPattern);
        QCOMPARE(plot.contentsMargins(), QMargins(5, 5, 5, 0));

        const QwtPlotItemList grids = plot.itemList(QwtPlotItem::Rtti_PlotGrid);
        QCOMPARE(grids.size(), 1);
        const auto *grid = static_cast<QwtPlotGrid *>(grids.first());
        QCOMPARE(grid->majorPen().color(), QColor(255, 255, 0, 127));
        QCOMPARE(grid->majorPen().style(), Qt::DotLine);
        QCOMPARE(grid->minorPen().style(), Qt::DotLine);
        QVERIFY(grid->xEnabled() && grid->xMinEnabled() && grid->yEnabled() && grid->yMinEnabled());

        QwtPlotCurve *curve = curveOf(plot);
        QVERIFY(curve);
        QCOMPARE(curve->pen().color(), QColor(255, 255, 0, 255));
        QCOMPARE(curve->pen().style(), Qt::SolidLine);
        QVERIFY(curve->title().isEmpty());

        const auto magnifiers = plot.canvas()->findChildren<QwtPlotMagnifier *>();
        QCOMPARE(magnifiers.size(), 1);
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        magnifiers.first()->getMouseButton(button, modifiers);
        QCOMPARE(button, Qt::LeftButton);
        QCOMPARE(modifiers, Qt::KeyboardModifiers(Qt::NoModifier));
    }

    // Before anything is recorded the plot shows one sine of amplitude 1,
    // about 288 slots long, and the left axis scales itself to it.
    void demonstrationCurve()
    {
        ShownPlot shown;
        Plot &plot = shown.plot;
        QCOMPARE(plot.SampleAt(0), 0.0);
        QVERIFY(plot.SampleAt(72) > 0.99999);
        QVERIFY(qAbs(plot.SampleAt(144)) < 0.001);
        QVERIFY(plot.SampleAt(216) < -0.99999);
        QVERIFY(plot.SampleAt(299) > 0.15 && plot.SampleAt(299) < 0.25);

        const QwtScaleDiv left = plot.axisScaleDiv(QwtPlot::yLeft);
        QVERIFY(qAbs(left.lowerBound() + 1.0) < 0.01);
        QVERIFY(qAbs(left.upperBound() - 1.0) < 0.01);
        const QwtScaleDiv bottom = plot.axisScaleDiv(QwtPlot::xBottom);
        QVERIFY(bottom.lowerBound() <= 0.0 && bottom.upperBound() >= 299.0);
    }

    void clearAndAdd()
    {
        ShownPlot shown;
        Plot &plot = shown.plot;
        QwtPlotCurve *curve = curveOf(plot);
        QVERIFY(curve);

        plot.ClearSamples();
        QVERIFY(shown.newPaints() > 0);
        QCOMPARE(curve->dataSize(), size_t(300));
        for (int i = 0; i < 300; ++i) {
            QCOMPARE(plot.SampleAt(i), 0.0);
            QCOMPARE(curve->sample(i), QPointF(i, 0.0));
        }

        // The curve reads the buffer itself: what is added shows without a copy.
        const double values[] = {0.123, 0.25, 1e-05};
        for (double value : values) {
            plot.AddSample(value);
            QCOMPARE(shown.newPaints(), 1);
        }
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(plot.SampleAt(i), values[i]);
            QCOMPARE(curve->sample(i), QPointF(i, values[i]));
        }
        for (int i = 3; i < 300; ++i)
            QCOMPARE(curve->sample(i).y(), 0.0);

        // Clearing starts the buffer over from slot 0.
        plot.ClearSamples();
        plot.AddSample(2.5);
        QCOMPARE(plot.SampleAt(0), 2.5);
        QCOMPARE(plot.SampleAt(1), 0.0);
    }

    void fullBufferIgnoresMore()
    {
        ShownPlot shown;
        Plot &plot = shown.plot;
        plot.ClearSamples();
        for (int i = 0; i < 300; ++i)
            plot.AddSample(i / 1000.0);
        QCOMPARE(plot.SampleAt(299), 0.299);
        shown.newPaints();

        plot.AddSample(9.0);
        QCOMPARE(shown.newPaints(), 0);
        QCOMPARE(plot.SampleAt(299), 0.299);
        QCOMPARE(plot.SampleAt(0), 0.0);
        QCOMPARE(curveOf(plot)->sample(299).y(), 0.299);
    }

    void scaleAndTitles()
    {
        ShownPlot shown;
        Plot &plot = shown.plot;
        plot.SetAxisTitles(QStringLiteral("Samples"), QStringLiteral("Current [A]"));
        plot.SetYScale(0.0, 0.5);
        plot.ClearSamples();
        QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Samples"));
        QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Current [A]"));
        QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), 0.0);
        QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 0.5);
        QVERIFY(!plot.axisAutoScale(QwtPlot::yLeft));
        QVERIFY(plot.axisAutoScale(QwtPlot::xBottom));

        // A fixed scale stays when samples leave it.
        plot.AddSample(3.0);
        QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 0.5);
    }

    // When a log outgrows the columns, neighbours merge: a dip or a peak
    // stays on the chart whichever of the two merged columns held it, at the
    // time it came. A 12 V log, a sample a second, on 64 columns of 1 s: 256 s
    // halve the resolution twice.
    void reducedSeriesKeepsExtremes_data()
    {
        QTest::addColumn<double>("atS");
        QTest::addColumn<double>("volts");
        QTest::newRow("9 V dip, first of a pair") << 40.5 << 9.0;
        QTest::newRow("9 V dip, second of a pair") << 41.5 << 9.0;
        QTest::newRow("9 V dip, second at the second halving") << 42.5 << 9.0;
        QTest::newRow("15 V peak, second of a pair") << 41.5 << 15.0;
        QTest::newRow("15 V peak, second at the second halving") << 42.5 << 15.0;
    }

    void reducedSeriesKeepsExtremes()
    {
        QFETCH(double, atS);
        QFETCH(double, volts);
        ReducedSeries series(64, 1.0);
        for (double t = 0.5; t < 256.0; t += 1.0)
            series.add(t, t == atS ? volts : 12.0);
        QCOMPARE(series.columnSpan(), 4.0);
        QCOMPARE(series.columnsInUse(), 64);

        const double middle = (std::floor(atS / 4.0) + 0.5) * 4.0; // of the column holding the sample
        QVector<QPointF> others;
        for (const QPointF &point : series.points()) {
            if (point.x() != middle)
                others << point;
        }
        QCOMPARE(series.points().size() - others.size(), 2);
        QVERIFY(series.points().contains(QPointF(middle, volts)));
        QVERIFY(series.points().contains(QPointF(middle, 12.0)));
        for (const QPointF &point : others)
            QCOMPARE(point.y(), 12.0);
    }
};

VOLTIQON_TEST_MAIN(PlotTest)
#include "tst_plot.moc"
