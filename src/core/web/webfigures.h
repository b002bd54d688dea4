// What the page and the metrics know of the supply: each figure with the
// time it was read, so that none is ever shown or scraped as current when it
// is not, and no figure at all where the supply gave none.
#pragma once

#include <QString>

#include <optional>

struct WebFigure
{
    std::optional<double> value;
    qint64 atMs = -1; // when it was read, ms since the epoch; -1: never

    // A reading that is no older than maxAgeMs at nowMs.
    bool freshAt(qint64 nowMs, qint64 maxAgeMs) const { return value && atMs >= 0 && nowMs - atMs <= maxAgeMs; }
    void set(std::optional<double> read, qint64 nowMs)
    {
        value = read;
        atMs = nowMs;
    }
};

struct WebFigures
{
    QString model; // empty while no unit is identified
    QString port;
    std::optional<double> ratedVolts;
    std::optional<double> ratedAmps;
    // The most that may be set now, as the knobs hold it.
    double limitVolts = 0.0;
    double limitAmps = 0.0;

    WebFigure measuredVolts;
    WebFigure measuredAmps;
    WebFigure measuredWatts;
    WebFigure setVolts;
    WebFigure setAmps;
    WebFigure outputOn; // 1 on, 0 off, from the status byte
    // The window's running log: its sums so far, each as of its last row.
    WebFigure logChargeAmpereHours;
    WebFigure logEnergyWattHours;

    bool answering = false;
    // Whose exchanges read the figures: "poll", "play", "recording", "log".
    QString reader = QStringLiteral("poll");
};
