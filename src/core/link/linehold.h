// Who holds the window's line to the supply, and what waits for it: the poll,
// a button's exchange with its box, a play, a recording, a log, the
// instrument server's clients, and the session's end. Each slot asks here
// before it queues work on the line and tells here when the work came back,
// so one rule answers each question however the users begin and end around
// one another.
//
// A play and a recording run while their timers do: the holder reads the
// timers and keeps no flag of its own for them, so whatever starts or stops
// a timer is what the rules see at once.
#pragma once

#include <optional>

class QTimer;

class LineHold
{
public:
    // The poll asks for the status as well once in this many polls (every 3 s
    // at the poll's 500 ms): the unit's own front panel may switch the output.
    static constexpr int pollsPerStatus = 6;

    // The timers that drive the player and the recorder; they outlive this.
    LineHold(const QTimer &playTimer, const QTimer &recordingTimer);

    bool playing() const;
    bool recording() const;
    // A log whose run is being made on the line's thread, runs, or is ending.
    bool logging() const;

    // The poll's gate: open while connected and nothing else holds the line.
    bool mayPoll(bool connected) const;
    // A poll may begin when the gate is open and the last poll has come back:
    // a tick that finds it still out is skipped, as a late tick is, so no
    // backlog builds up behind a slow or silent supply.
    struct PollTurn
    {
        bool withStatus = false;
    };
    std::optional<PollTurn> takePoll(bool connected);
    void pollCameBack();
    // The status was read outside the poll (at Connect): the poll's next one
    // is a full count away.
    void statusJustRead();

    // One play step at a time on the line: a tick while the last step's set
    // is out is skipped, and the play keeps the line's pace.
    bool mayPlayStep() const;
    void playStepSent();
    void playStepCameBack();

    // A recording's samples carry its number: a sample of a recording that
    // was started again since is not the current one's.
    void recordingBegins();
    // The recording's number, or none while the last sample is out.
    std::optional<int> takeRecordingSample();
    // The sample is back; whether it belongs to the recording that runs now.
    bool recordingSampleCameBack(int recording);

    // The log's life: its run is made on the line's thread, runs, and ends
    // once the step under way has written its row.
    void logStartBegins();
    // The run is made and runs; false when a stop came while it was being
    // made, and the run is then to end at once, before its first sample.
    bool logMade();
    // A stop: true when a running log is to end now. A stop while the run is
    // being made is kept for logMade; one while an end is under way, or with
    // no log, asks nothing.
    bool logStopBegins();
    void logEnded();
    // The log's steps carry its number: a step that comes back after its run
    // was stopped is not shown.
    int logNumber() const;
    bool logStepCurrent(int number) const;

    // A client's set is refused while a play or a recording drives the
    // supply, and a log counts as driving it for the status registers. Taken
    // on the window's thread when a client's line is queued.
    struct ClientTurn
    {
        bool setsLocked = false;
        bool ownerDrives = false;
    };
    ClientTurn clientTurn() const;
    // The turn as it stood when the client's line being handled was queued;
    // written and read on the line's thread only.
    void clientLineRuns(ClientTurn turn);
    ClientTurn queuedClientTurn() const;

    // The session's end has written the settings, or the user let them go:
    // nothing asks again.
    bool endSettled() const;
    void settleEnd();

private:
    friend class PollPaused;

    enum class LogPhase {
        None,
        Starting,
        Running,
        Ending,
    };

    const QTimer &playTimer;
    const QTimer &recordingTimer;
    // The buttons' exchanges under way, their boxes included (see PollPaused).
    int exchangesHeld = 0;
    bool pollOut = false;
    int pollsSinceStatus = 0;
    bool playStepOut = false;
    bool recordingSampleOut = false;
    int recordingNumber = 0;
    LogPhase logPhase = LogPhase::None;
    bool logStopAsked = false;
    int logRunNumber = 0;
    ClientTurn queuedTurn;
    bool endDone = false;
};
