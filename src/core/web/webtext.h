// The texts the web server sends: the page's live figures as one JSON
// object, and the metrics in Prometheus' text format. Widget-free and
// thread-free, so that tests hold them against their rules directly.
#pragma once

#include <QByteArray>
#include <QString>

struct WebFigures;

// What a scrape has beside the supply's own figures.
struct WebCounts
{
    quint64 exchanges = 0;
    quint64 exchangesFailed = 0;
    int clients = 0;
    int viewers = 0;
};

// Figures older than this are not scraped as current.
inline constexpr qint64 MetricsFreshMs = 1000;

// Each figure with its value and its age at nowMs; a figure the supply did
// not give is null, never zero.
QByteArray figuresJson(const WebFigures &figures, qint64 nowMs, const QString &token, bool watchOnly);

// A gauge without a reading younger than MetricsFreshMs at nowMs is left
// out; the log's sums stand while the log has them.
QByteArray metricsText(const WebFigures &figures, const WebCounts &counts, qint64 nowMs);

// A label value as Prometheus reads it: backslash, quote and line end
// escaped.
QString metricsLabelValue(const QString &text);
