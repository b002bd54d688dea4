#include "core/link/linehold.h"

#include <QTimer>

LineHold::LineHold(const QTimer &playTimer, const QTimer &recordingTimer)
    : playTimer(playTimer)
    , recordingTimer(recordingTimer)
{ }

bool LineHold::playing() const
{
    return playTimer.isActive();
}

bool LineHold::recording() const
{
    return recordingTimer.isActive();
}

bool LineHold::logging() const
{
    return logPhase != LogPhase::None;
}

// Nothing is kept that says whether the gate is open; whatever began or
// ended in whatever order (a log that ended itself under a Test tab box, a
// play and a log overlapping, a recording that ran out while unplugged), the
// gate is what runs now.
bool LineHold::mayPoll(bool connected) const
{
    return connected && exchangesHeld == 0 && !playing() && !recording() && !logging();
}

std::optional<LineHold::PollTurn> LineHold::takePoll(bool connected)
{
    if (!mayPoll(connected) || pollOut)
        return std::nullopt;
    pollOut = true;
    PollTurn turn;
    turn.withStatus = ++pollsSinceStatus >= pollsPerStatus;
    if (turn.withStatus)
        pollsSinceStatus = 0;
    return turn;
}

void LineHold::pollCameBack()
{
    pollOut = false;
}

void LineHold::statusJustRead()
{
    pollsSinceStatus = 0;
}

bool LineHold::mayPlayStep() const
{
    return !playStepOut;
}

void LineHold::playStepSent()
{
    playStepOut = true;
}

void LineHold::playStepCameBack()
{
    playStepOut = false;
}

void LineHold::recordingBegins()
{
    ++recordingNumber;
}

std::optional<int> LineHold::takeRecordingSample()
{
    if (recordingSampleOut)
        return std::nullopt;
    recordingSampleOut = true;
    return recordingNumber;
}

bool LineHold::recordingSampleCameBack(int recording)
{
    recordingSampleOut = false;
    return recording == recordingNumber;
}

void LineHold::logStartBegins()
{
    logPhase = LogPhase::Starting;
    logStopAsked = false;
}

bool LineHold::logMade()
{
    logPhase = LogPhase::Running;
    ++logRunNumber;
    const bool stopped = logStopAsked;
    logStopAsked = false;
    return !stopped;
}

bool LineHold::logStopBegins()
{
    if (logPhase == LogPhase::Starting)
        logStopAsked = true;
    if (logPhase != LogPhase::Running)
        return false;
    logPhase = LogPhase::Ending;
    // The step under way is no longer the run's from here.
    ++logRunNumber;
    return true;
}

void LineHold::logEnded()
{
    logPhase = LogPhase::None;
}

int LineHold::logNumber() const
{
    return logRunNumber;
}

bool LineHold::logStepCurrent(int number) const
{
    return logPhase == LogPhase::Running && number == logRunNumber;
}

LineHold::ClientTurn LineHold::clientTurn() const
{
    ClientTurn turn;
    turn.setsLocked = playing() || recording();
    turn.ownerDrives = turn.setsLocked || logging();
    return turn;
}

void LineHold::clientLineRuns(ClientTurn turn)
{
    queuedTurn = turn;
}

LineHold::ClientTurn LineHold::queuedClientTurn() const
{
    return queuedTurn;
}

bool LineHold::endSettled() const
{
    return endDone;
}

void LineHold::settleEnd()
{
    endDone = true;
}
