// A log run: samples of the supply's voltage and current at a period or back
// to back, each written as a row the moment it is taken with the charge and
// energy summed up to it, until the run's time is over, one of its stop
// conditions is met or its driver stops it. The window's Logger tab and
// voltiqon-cli's log both drive it one step at a time, each with its own way
// of waiting.
// Nobody watches an overnight log: the run opens an unplugged port again by
// itself and asks the unit for its identity until it answers, and meanwhile it
// neither spins nor floods its file.
#pragma once

#include "core/link/switchcheck.h"
#include "core/sequences/chargeenergy.h"
#include "core/sequences/logfile.h"
#include "core/sequences/stopconditions.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>

class SupplyLink;

// When the next sample of a run at a period starts, after one that ran from
// startedMs to endedMs: at the first whole period after the start of that
// one, or at once when it ran past that time. So a sample that comes late
// shifts nothing, a period shorter than a sample takes is kept at the line's
// pace, and a period missed whole is not made up.
qint64 nextSampleStartMs(int periodMs, qint64 startedMs, qint64 endedMs);

// What one step did, and when the run wants the next.
struct LogStep
{
    // The sample taken, when one was due; its row is written.
    std::optional<LogSample> sample;
    // The unit told its identity: its model, ratings and dialect may be new.
    bool identified = false;
    LogEnd end = LogEnd::Running;
    int msToNext = 0;
    // When a condition ended the run and asked for it: whether the supply's
    // status showed its output off, showed it still on, or did not come.
    std::optional<SwitchOutcome> outputOff;
};

class LogRun
{
public:
    // periodMs 0 samples back to back ("max"). The time condition is the
    // run's duration; without it the run goes on until another condition
    // or its driver stops it.
    LogRun(SupplyLink *link, std::unique_ptr<LogWriter> writer, int periodMs,
           const StopConditions &conditions = StopConditions());

    // Does what is due: opens the port again, asks for the identity, takes a
    // sample and writes its row. Samples fall at whole periods from the start
    // (see nextSampleStartMs()); the last is the one due before the run's time
    // is over. At "max" a sample
    // without any value from a supply that did not answer at all waits a
    // second for the next, so that a gone supply fills no disk; after a reply
    // that was no reading the run goes on at the line's pace. Every sample
    // adds to the sums and is checked against the conditions; when one is
    // met, the output is switched off first if they ask for it.
    LogStep step();
    // Ends the run; true when the output is complete. An output the system
    // reports an error for on closing ends the run as one that cannot be
    // written.
    bool finish();

    // How the run ended, Running while it goes on or when its driver ended it.
    LogEnd end() const { return ended; }
    const ChargeEnergy &sums() const { return sum; }
    // The time and the sums, at the end once the run has ended.
    RunFigures figures() const;
    // Why the run ended, with the note, and what it reached; see stopText().
    QString endText(const QString &note = QString()) const;

    const LogWriter &writer() const { return *output; }
    // Samples per second since the start.
    double rate() const;
    qint64 samples() const { return count; }

private:
    // Opens the port again and asks for the identity when either is due; true
    // when the identity came.
    bool keepLinkUp();
    LogSample takeSample();
    int msToNextStep() const;
    // Ends the run for a reason of its own, the output switched off first
    // when a condition asks for it.
    LogStep endWith(LogStep done, LogEnd end);

    SupplyLink *link;
    std::unique_ptr<LogWriter> output;
    const int periodMs;
    const StopConditions conditions;
    const qint64 durationMs;
    QElapsedTimer clock;
    bool begun = false;
    // A unit that comes back may be another one, or still starting up: rows
    // stay empty until it has told its identity, and with it its dialect.
    bool identityWanted;
    qint64 nextSampleMs = 0;
    qint64 nextReopenMs = 0;
    qint64 nextIdentifyMs = 0;
    qint64 count = 0;
    bool sampleAsked = false; // the last sample asked the supply
    ChargeEnergy sum;
    std::optional<double> currentLowSinceS;
    LogEnd ended = LogEnd::Running;
    std::optional<double> endedAtS;
};
