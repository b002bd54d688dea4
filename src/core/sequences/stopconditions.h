// The conditions that end a log run by themselves, as a charge ends when its
// current has fallen: what each asks, the check of one sample against them,
// the text that says why a run ended and what it reached, and how the window
// keeps them in its settings.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

struct LogSample;

// How a log run ended; Running while it goes on.
enum class LogEnd {
    Running,
    DurationOver,  // the run's time is over
    CannotWrite,   // the output did not take a row; the writer tells why
    CurrentBelow,  // every current reading below its value for its time
    VoltageAbove,  // a voltage reading above its value
    VoltageBelow,  // a voltage reading below its value
    ChargeReached, // the charge summed up to its value
    EnergyReached, // the energy summed up to its value
};

// One condition: whether it ends the run, and its value, kept while it is off.
struct StopLimit
{
    bool on = false;
    double value = 0.0;
};

struct StopConditions
{
    StopLimit currentBelow; // A
    double currentBelowForS = 0.0;
    StopLimit voltageAbove; // V
    StopLimit voltageBelow; // V
    StopLimit charge;       // Ah
    StopLimit energy;       // Wh
    StopLimit time;         // s: the run's duration
    // Switch the supply's output off when a condition ends the run.
    bool outputOff = false;
};

// The run's duration in ms, 0 when its time is not a condition.
qint64 durationMsOf(const StopConditions &conditions);

// The condition a sample meets, with the sums up to it in the sample;
// Running when none. A voltage or current the sample does not have meets no
// condition and breaks no time below. lowSinceS carries, from one sample to
// the next, when the current's time below its value began.
LogEnd metCondition(const StopConditions &conditions, const LogSample &sample, std::optional<double> *lowSinceS);

// What a run reached when it ended.
struct RunFigures
{
    double elapsedS = 0.0;
    double chargeAh = 0.0;
    double energyWh = 0.0;
    double unmeasuredS = 0.0; // time the sums do not cover
};

// "Stopped: current below 0.100 A for 60 s; 1:23:45, 1.234 Ah, 4.567 Wh", or
// for a run ended by its user "Stopped by hand; ..."; time without readings,
// when there was some, follows the figures. The system's reason follows
// "cannot write" ("Stopped: cannot write (No space left on device); ..."), and
// a note, when given, follows the reason, so that it is read before the
// figures ("Stopped: voltage above 14.40 V; the output did not switch off;
// ...").
QString stopText(LogEnd end, const StopConditions &conditions, const RunFigures &figures,
                 const QString &writeError = QString(), const QString &note = QString());

// The conditions from what `stored` gives for each of their settings keys,
// and the keys with the texts that store them.
StopConditions restoreStopConditions(const std::function<QString(const char *key)> &stored);
QVector<QPair<const char *, QString>> stopConditionSettings(const StopConditions &conditions);
