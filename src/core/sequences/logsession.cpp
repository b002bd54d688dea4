/*
 * Takes timed voltage and current readings from a link. Each sample() first gives a closed port
 * its chance to reopen, then reads; the caller waits msToNext() between samples. Both rest on
 * clocks started in the constructor.
 */
#include "core/sequences/logsession.h"

#include "core/link/serialhandler.h"

namespace {

const int reopenEveryMs = 2000;

} // namespace

LogSession::LogSession(SerialHandler *link, int periodMs)
    : link(link)
    , periodMs(periodMs)
    , portName(link->port().portName())
{
    clock.start();
    sinceReopen.start();
}

LogSample LogSession::sample()
{
    reopenWhenDue();
    LogSample taken;
    taken.time = QDateTime::currentDateTime();
    taken.elapsedS = clock.nsecsElapsed() / 1e9;
    // With the port still closed the sample is returned and counted anyway, with both has-flags
    // false.
    if (link->port().isOpen()) {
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

void LogSession::reopenWhenDue()
{
    if (link->port().isOpen() || sinceReopen.elapsed() < reopenEveryMs)
        return;
    // Restarted before the attempt, so a failed one also waits the full interval.
    sinceReopen.restart();
    if (link->OpenPortNamed(portName))
        link->Identify();
}

int LogSession::msToNext() const
{
    if (periodMs <= 0)
        return 0;
    const qint64 now = clock.elapsed();
    // With a period of 1000, 2500 ms gives 500; exactly 3000 gives 1000, not 0.
    const qint64 next = (now / periodMs + 1) * periodMs;
    return static_cast<int>(next - now);
}

double LogSession::rate() const
{
    const double seconds = clock.nsecsElapsed() / 1e9;
    return seconds > 0.0 ? count / seconds : 0.0;
}
