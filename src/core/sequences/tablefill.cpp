#include "core/sequences/tablefill.h"

#include "core/settings/settingsrules.h"
#include "core/text/numbertext.h"

#include <algorithm>
#include <cmath>

RowSpan tableRows(int start, int end)
{
    return {std::max(start, 1), std::min(end, setting::TableRows)};
}

QStringList constantFill(double value, const RowSpan &span)
{
    QStringList texts;
    for (int row = span.first; row <= span.last; ++row)
        texts << generalText(value);
    return texts;
}

QStringList rampFill(double from, double to, const RowSpan &span, bool toHundredths)
{
    QStringList texts;
    // With a single row the step is never used, so it is not divided out.
    const double step = span.last > span.first ? (to - from) / double(span.last - span.first) : 0.0;
    // The value is carried unrounded; only the text is rounded.
    double value = from;
    for (int row = span.first; row <= span.last; ++row) {
        texts << generalText(toHundredths ? hundredths(value) : value);
        value += step;
    }
    return texts;
}

double hundredths(double value)
{
    const double scaled = 100.0 * value;
    // Beyond about 1e306 the scaling overflows; such numbers have no hundredths to round.
    if (!std::isfinite(scaled))
        return value;
    return std::floor(scaled + 0.5) / 100.0;
}

double playableVolts(double volts, double ratedVolts)
{
    return std::clamp(volts, 0.0, ratedVolts);
}
