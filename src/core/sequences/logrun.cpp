#include "core/sequences/logrun.h"

#include "core/link/serialhandler.h"

#include <limits>

namespace {

const int reopenEveryMs = 2000;
const int identifyEveryMs = 2000;
// At "max", the time from a sample without any value to the next.
const int emptySampleEveryMs = 1000;

} // namespace

LogRun::LogRun(SerialHandler *link, std::unique_ptr<LogWriter> writer, int periodMs, qint64 durationMs)
    : link(link)
    , output(std::move(writer))
    , periodMs(periodMs)
    , durationMs(durationMs)
    , portName(link->port().portName())
    , identityWanted(!link->Identified())
{
    clock.start();
}

LogStep LogRun::step()
{
    LogStep done;
    if (!begun) {
        begun = true;
        if (!output->begin()) {
            done.end = LogEnd::CannotWrite;
            return done;
        }
    }
    if (durationMs > 0 && clock.elapsed() >= durationMs) {
        done.end = LogEnd::DurationOver;
        return done;
    }
    done.identified = keepLinkUp();
    if (clock.elapsed() >= nextSampleMs) {
        const LogSample sample = takeSample();
        done.sample = sample;
        if (!output->add(sample)) {
            done.end = LogEnd::CannotWrite;
            return done;
        }
        const qint64 now = clock.elapsed();
        if (periodMs > 0)
            nextSampleMs = (now / periodMs + 1) * periodMs;
        else if (sample.hasVolts || sample.hasAmps
                 || (link->port().isOpen() && !identityWanted && link->SupplyAnswering()))
            nextSampleMs = now;
        else
            nextSampleMs = qint64(sample.elapsedS * 1000.0) + emptySampleEveryMs;
    }
    done.msToNext = msToNextStep();
    return done;
}

bool LogRun::keepLinkUp()
{
    const qint64 now = clock.elapsed();
    if (!link->port().isOpen()) {
        identityWanted = true;
        if (now < nextReopenMs)
            return false;
        nextReopenMs = now + reopenEveryMs;
        if (!link->OpenPortNamed(portName))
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
    taken.time = QDateTime::currentDateTime();
    taken.elapsedS = clock.nsecsElapsed() / 1e9;
    if (link->port().isOpen() && !identityWanted) {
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
    if (!link->port().isOpen())
        next = qMin(next, nextReopenMs);
    else if (identityWanted)
        next = qMin(next, nextIdentifyMs);
    if (durationMs > 0)
        next = qMin(next, durationMs);
    return static_cast<int>(qBound<qint64>(0, next - clock.elapsed(), std::numeric_limits<int>::max()));
}

bool LogRun::finish()
{
    // A run stopped before its first step still leaves its header.
    bool whole = true;
    if (!begun) {
        begun = true;
        whole = output->begin();
    }
    return output->close() && whole;
}

double LogRun::rate() const
{
    const double seconds = clock.nsecsElapsed() / 1e9;
    return seconds > 0.0 ? count / seconds : 0.0;
}
