// The conditions that end a log run by themselves, as a charge ends when its
// current has fallen: what each asks, the check of one sample against them,
// the text that says why a run ended and what it reached, and how the window
// keeps them in its settings.
#pragma once

#include "core/link/setlimits.h"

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

// The values of the conditions, each of its kind: volts and amperes from 0
// to what may be set now, the time below from 0, the charge, the energy and
// the run's time above 0; none beyond stopValueMost. The dialog, the
// command-line tool and the settings all read a value through this table.
enum class StopValue { CurrentBelow, CurrentBelowFor, VoltageAbove, VoltageBelow, Charge, Energy, Time };

// Beyond any run: the most a charge, an energy or a time may be.
inline constexpr double stopValueMost = 1e12;

struct StopValueRule
{
    StopValue which;
    const char *name;   // as the dialog names it: "Current below, for"
    const char *option; // the tool's option that gives it
    const char *unit;   // "A", "s"
};

// One row a value, in the dialog's order.
extern const StopValueRule stopValueRules[7];
const StopValueRule &stopValueRule(StopValue which);

// A value of its kind held against the limits; false, and value untouched,
// for anything else. "-0" is the 0 it means.
bool parseStopValue(StopValue which, const QString &text, const SetLimits &limits, double *value);
// What a wrong value is told after its name: "not a number from 0 to 5 (A)",
// "not a number from 0 (s)", "not a number above 0 (Ah)"; an infinite limit
// (the unit not yet known) bounds nothing.
QString stopValueProblem(StopValue which, const SetLimits &limits);
// Gives the value and turns its condition on (for the time below: the time only).
void setStopValue(StopConditions *conditions, StopValue which, double value);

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
