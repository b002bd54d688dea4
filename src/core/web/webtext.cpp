/*
 * Turns one set of the supply's figures into two texts: compact JSON for the page and Prometheus
 * text for a scrape. Both take the present time from the caller and keep no state, so equal input
 * gives equal text. The JSON keeps an old figure and states its age, while the metrics drop a
 * supply reading that is no longer fresh, since their lines carry no time. The metrics grow in one
 * buffer, to which small helpers append the help, type and sample lines together.
 */
#include "core/web/webtext.h"

#include "core/web/webfigures.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A figure without a value, or with a negative time, becomes a bare null instead of an object. One
// taken at 4200 and asked for at 5000 has an ageMs of 800.
QJsonValue figureJson(const WebFigure &figure, qint64 nowMs)
{
    if (!figure.value || figure.atMs < 0)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("value"), *figure.value}, {QStringLiteral("ageMs"), nowMs - figure.atMs}};
}

// Fifteen significant digits: every digit the supply sent, nothing made up.
QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 15);
}

// The help text goes in unescaped, so it must hold no line break or backslash.
void gauge(QByteArray &text, const char *name, const char *help, const QByteArray &value)
{
    text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " gauge\n" + name + ' ' + value + '\n';
}

void counter(QByteArray &text, const char *name, const char *help, quint64 value)
{
    // The count is printed as an integer, not through number(), which would round it past fifteen
    // digits and switch to an exponent.
    text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " counter\n" + name + ' '
        + QByteArray::number(value) + '\n';
}

void freshGauge(QByteArray &text, const char *name, const char *help, const WebFigure &figure, qint64 nowMs)
{
    // Reading the value here relies on freshAt() being true only for a figure that has one.
    if (figure.freshAt(nowMs, MetricsFreshMs))
        gauge(text, name, help, number(*figure.value));
}

} // namespace

QByteArray figuresJson(const WebFigures &figures, qint64 nowMs, const QString &token, bool watchOnly)
{
    QJsonObject unit{{QStringLiteral("model"), figures.model}, {QStringLiteral("port"), figures.port}};
    if (figures.ratedVolts)
        unit.insert(QStringLiteral("ratedVolts"), *figures.ratedVolts);
    if (figures.ratedAmps)
        unit.insert(QStringLiteral("ratedAmps"), *figures.ratedAmps);
    const QJsonObject object{
        {QStringLiteral("token"), token},
        {QStringLiteral("watchOnly"), watchOnly},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("limitVolts"), figures.limitVolts},
        {QStringLiteral("limitAmps"), figures.limitAmps},
        {QStringLiteral("answering"), figures.answering},
        {QStringLiteral("reader"), figures.reader},
        {QStringLiteral("measuredVolts"), figureJson(figures.measuredVolts, nowMs)},
        {QStringLiteral("measuredAmps"), figureJson(figures.measuredAmps, nowMs)},
        {QStringLiteral("measuredWatts"), figureJson(figures.measuredWatts, nowMs)},
        {QStringLiteral("setVolts"), figureJson(figures.setVolts, nowMs)},
        {QStringLiteral("setAmps"), figureJson(figures.setAmps, nowMs)},
        {QStringLiteral("outputOn"), figureJson(figures.outputOn, nowMs)},
        {QStringLiteral("logChargeAmpereHours"), figureJson(figures.logChargeAmpereHours, nowMs)},
        {QStringLiteral("logEnergyWattHours"), figureJson(figures.logEnergyWattHours, nowMs)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray metricsText(const WebFigures &figures, const WebCounts &counts, qint64 nowMs)
{
    QByteArray text;
    freshGauge(text, "voltiqon_measured_volts", "The voltage the supply measured at its output.", figures.measuredVolts,
               nowMs);
    freshGauge(text, "voltiqon_measured_amperes", "The current the supply measured at its output.",
               figures.measuredAmps, nowMs);
    freshGauge(text, "voltiqon_measured_watts", "The measured voltage times the measured current.",
               figures.measuredWatts, nowMs);
    freshGauge(text, "voltiqon_set_volts", "The set voltage the supply holds.", figures.setVolts, nowMs);
    freshGauge(text, "voltiqon_set_amperes", "The current limit the supply holds.", figures.setAmps, nowMs);
    freshGauge(text, "voltiqon_output_on", "1 while the supply's output is on, from its status.", figures.outputOn,
               nowMs);
    // Written on every scrape, so a silent supply shows as 0 rather than as a missing line.
    gauge(text, "voltiqon_supply_answering", "1 while the supply answers its owner.", figures.answering ? "1" : "0");
    // The unit is named only while it answers: a silent supply may be another
    // unit when it speaks again.
    if (!figures.model.isEmpty() && figures.answering) {
        // All four values go into one arg() call, so a %2 inside a model name is not taken for a
        // placeholder. An unknown rating gives an empty label value.
        const QString labels
            = QStringLiteral("{model=\"%1\",port=\"%2\",rated_volts=\"%3\",rated_amperes=\"%4\"}")
                  .arg(metricsLabelValue(figures.model), metricsLabelValue(figures.port),
                       figures.ratedVolts ? QString::fromLatin1(number(*figures.ratedVolts)) : QString(),
                       figures.ratedAmps ? QString::fromLatin1(number(*figures.ratedAmps)) : QString());
        // Written without labels at first, because gauge() repeats the name in the HELP and TYPE
        // lines, where labels do not belong. The line break that opens the search text below
        // limits the match to the sample line, as the other two have a # before the name.
        gauge(text, "voltiqon_unit_info", "The identified unit on the line.", "1");
        // The labels go between the name and the value of the sample line.
        text.replace(QByteArray("\nvoltiqon_unit_info 1\n"),
                     QByteArray("\nvoltiqon_unit_info") + labels.toUtf8() + QByteArray(" 1\n"));
    }
    counter(text, "voltiqon_exchanges_total", "Exchanges with the supply since the owner started.", counts.exchanges);
    counter(text, "voltiqon_exchanges_failed_total", "Exchanges that got no well-formed reply.",
            counts.exchangesFailed);
    gauge(text, "voltiqon_clients", "Programs connected to the instrument server.", QByteArray::number(counts.clients));
    gauge(text, "voltiqon_viewers", "Browsers watching the web page.", QByteArray::number(counts.viewers));
    // Tested for a value only, not through freshGauge(), so a sum with an old time stays in the
    // scrape.
    if (figures.logChargeAmpereHours.value)
        gauge(text, "voltiqon_log_charge_ampere_hours", "The charge of the running log so far.",
              number(*figures.logChargeAmpereHours.value));
    if (figures.logEnergyWattHours.value)
        gauge(text, "voltiqon_log_energy_watt_hours", "The energy of the running log so far.",
              number(*figures.logEnergyWattHours.value));
    return text;
}

QString metricsLabelValue(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: done later, this step would double the ones the other two add, and a"b
    // would become a\\"b, whose quote closes the label early.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return escaped;
}
