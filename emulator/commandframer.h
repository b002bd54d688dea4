// The framing of the supply's commands: they arrive without terminator, so
// they are found by their known texts. A numeric argument is a run of digits
// and one point, ended by a byte that cannot continue it, by its fixed width,
// or by a short silence. Unknown bytes are dropped one at a time, so the next
// command is found after any garbage.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class CommandFramer
{
public:
    using Clock = std::chrono::steady_clock;

    // A silence this long ends an argument or a partial command.
    static constexpr std::chrono::milliseconds silence{10};
    // A unit of the line dialect reads up to the LF; bytes that have waited
    // this long without one are dropped.
    static constexpr std::chrono::milliseconds partialTimeout{100};

    struct Command
    {
        std::string text;        // as received, e.g. "VSET1:12.00"
        Clock::time_point first; // when its first byte had crossed the line
        Clock::time_point last;  // when its last byte had
        bool lineEnd = false;    // followed by LF, which the line dialect asks for
    };

    // In the line dialect a line up to its LF counts when it is exactly one
    // command; any other line, and bytes left without LF for partialTimeout,
    // come out as a command without lineEnd, which the unit ignores.
    void setLineDialect(bool on) { lineDialect = on; }

    // A byte whose last bit crossed the line at `at`.
    void add(char byte, Clock::time_point at);

    // The commands complete in what has arrived. `quiet` says that nothing
    // more is on its way and the line has been silent since the last byte
    // for at least `silence`: a partial command then ends where it stands.
    // `now` is the time the line dialect's partial timeout counts to.
    std::vector<Command> take(bool quiet, Clock::time_point now = Clock::now());

    bool empty() const { return bytes.empty(); }
    // When the last byte not yet framed arrived; only when !empty().
    Clock::time_point lastArrival() const { return times.back(); }
    // When the framer next has something to decide without a new byte: a
    // partial command falls silent, or one of the line dialect times out.
    Clock::time_point nextDecision() const
    {
        return lineDialect ? times.front() + partialTimeout : times.back() + silence;
    }
    void clear();

private:
    std::vector<Command> takeLines(Clock::time_point now);

    bool lineDialect = false;
    std::string bytes;
    std::vector<Clock::time_point> times;
};
