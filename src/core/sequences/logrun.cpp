#include "core/sequences/logrun.h"

#include "core/link/supplylink.h"

#include <limits>

namespace {

const int reopenEveryMs = 2000;
const int identifyEveryMs = 2000;
// At "max", the time from a sample without any value to the next.
const int emptySampleEveryMs = 1000;

} // namespace

qint64 nextSampleStartMs(int periodMs, qint64 startedMs, qint64 endedMs)
{
    // Counted from the start: counted from the end, a sample that takes a
    // little longer than the period would wait for the slot after next.
    return qMax(endedMs, (startedMs / periodMs + 1) * periodMs);
}

LogRun::LogRun(SupplyLink *link, std::unique_ptr<LogWriter> writer, int periodMs, const StopConditions &conditions)
    : link(link)
    , output(std::move(writer))
    , periodMs(periodMs)
    , conditions(conditions)
    , durationMs(durationMsOf(conditions))
    , identityWanted(!link->Identified())
{
    readLocalZone();
    clock.start();
}

LogStep LogRun::step()
{
    LogStep done;
    if (ended != LogEnd::Running) {
        done.end = ended;
        return done;
    }
    if (!begun) {
        begun = true;
        if (!output->begin())
            return endWith(done, LogEnd::CannotWrite);
    }
    if (durationMs > 0 && clock.elapsed() >= durationMs)
        return endWith(done, LogEnd::DurationOver);
    done.identified = keepLinkUp();
    const qint64 startedMs = clock.elapsed();
    if (startedMs >= nextSampleMs) {
        LogSample sample = takeSample();
        sum.add(sample);
        sample.chargeAh = sum.chargeAh();
        sample.energyWh = sum.energyWh();
        done.sample = sample;
        if (!output->add(sample))
            return endWith(done, LogEnd::CannotWrite);
        const qint64 now = clock.elapsed();
        if (periodMs > 0)
            nextSampleMs = nextSampleStartMs(periodMs, startedMs, now);
        else if (sample.hasVolts || sample.hasAmps || (sampleAsked && link->SupplyAnswering()))
            nextSampleMs = now;
        else
            nextSampleMs = qint64(sample.elapsedS * 1000.0) + emptySampleEveryMs;
        // A time below a value is counted on the schedule: a sample that
        // started late stands for the period it started in, so that a late
        // first sample does not put the end off by a whole period.
        LogSample onSchedule = sample;
        if (periodMs > 0)
            onSchedule.elapsedS = double(startedMs / periodMs * periodMs) / 1000.0;
        const LogEnd met = metCondition(conditions, onSchedule, &currentLowSinceS);
        if (met != LogEnd::Running)
            return endWith(done, met);
    }
    done.msToNext = msToNextStep();
    return done;
}

// The row that met the condition is in the output before the output is
// switched off; the file is closed by finish().
LogStep LogRun::endWith(LogStep done, LogEnd end)
{
    ended = end;
    endedAtS = clock.nsecsElapsed() / 1e9;
    done.end = end;
    if (conditions.outputOff && end != LogEnd::CannotWrite)
        done.outputOff = switchChecked(*link, SupplySwitch::Output, false);
    return done;
}

bool LogRun::keepLinkUp()
{
    const qint64 now = clock.elapsed();
    if (!link->LinkOpen()) {
        identityWanted = true;
        if (now < nextReopenMs)
            return false;
        nextReopenMs = now + reopenEveryMs;
        if (!link->ReopenLink())
            return false;
        nextIdentifyMs = now;
    }
    if (!link->Identified())
        identityWanted = true;
    if (!identityWanted || now < nextIdentifyMs)
        return false;
    if (!link->Identify()) {
        nextIdentifyMs = clock.elapsed() + identifyEveryMs;
        return false;
    }
    identityWanted = false;
    return true;
}

// The one place where a log reads the supply.
LogSample LogRun::takeSample()
{
    LogSample taken;
    taken.time = localTimeAt(QDateTime::currentMSecsSinceEpoch());
    taken.elapsedS = clock.nsecsElapsed() / 1e9;
    // A port that closed before any request failed leaves the supply's last
    // answer standing: only a sample that asked tells whether it answers.
    sampleAsked = link->LinkOpen() && !identityWanted;
    if (sampleAsked) {
        const std::optional<double> volts = link->ReadVoltage();
        const std::optional<double> amps = link->ReadCurrent();
        taken.hasVolts = volts.has_value();
        taken.volts = volts.value_or(0.0);
        taken.hasAmps = amps.has_value();
        taken.amps = amps.value_or(0.0);
    }
    ++count;
    return taken;
}

int LogRun::msToNextStep() const
{
    qint64 next = nextSampleMs;
    if (!link->LinkOpen())
        next = qMin(next, nextReopenMs);
    else if (identityWanted)
        next = qMin(next, nextIdentifyMs);
    if (durationMs > 0)
        next = qMin(next, durationMs);
    return static_cast<int>(qBound<qint64>(0, next - clock.elapsed(), std::numeric_limits<int>::max()));
}

bool LogRun::finish()
{
    if (!endedAtS)
        endedAtS = clock.nsecsElapsed() / 1e9;
    // A run stopped before its first step still leaves its header.
    bool whole = true;
    if (!begun) {
        begun = true;
        whole = output->begin();
    }
    whole = output->close() && whole;
    if (!whole)
        ended = LogEnd::CannotWrite;
    return whole;
}

double LogRun::rate() const
{
    const double seconds = clock.nsecsElapsed() / 1e9;
    return seconds > 0.0 ? count / seconds : 0.0;
}

RunFigures LogRun::figures() const
{
    RunFigures figures;
    figures.elapsedS = endedAtS ? *endedAtS : clock.nsecsElapsed() / 1e9;
    figures.chargeAh = sum.chargeAh();
    figures.energyWh = sum.energyWh();
    figures.unmeasuredS = sum.unmeasuredS();
    return figures;
}

QString LogRun::endText(const QString &note) const
{
    return stopText(ended, conditions, figures(), output->errorText(), note);
}
