// The recorder's chart: a fixed buffer of current samples drawn as one curve
// over a dotted grid, and handed back for saving.
#pragma once

#include <qwt_plot.h>

class QString;
class QwtPlotCurve;
class QwtPlotGrid;

class Plot : public QwtPlot
{
    Q_OBJECT

public:
    explicit Plot(QWidget *parent);
    ~Plot() override;

    // The demonstration curve, the magnifier and the curve itself; called once.
    void SetupPlot();
    void SetAxisTitles(const QString &xTitle, const QString &yTitle);
    void SetYScale(double min, double max);
    void ClearSamples();
    // Ignored once the buffer is full.
    void AddSample(double amperes);
    int SampleCapacity() const;
    // No bound check: index stays within 0..SampleCapacity() - 1.
    double SampleAt(int index) const;

private:
    static constexpr int capacity = 300;

    QwtPlotGrid *grid;
    QwtPlotCurve *curve = nullptr;
    // The curve draws straight from these arrays: a stored sample shows at the
    // next redraw without being copied.
    double xValues[capacity];
    double yValues[capacity];
    int storedSamples;
};
