// The exchange on the serial line and its timing: the one way a request goes
// out and its reply comes back. The line is let fall quiet where it must be,
// the input emptied, the request sent, and the reply read whole and weighed
// for its form. It knows of the unit only what the line shows (how late its
// replies start, whether it drops requests that follow too closely): who the
// unit is and what a reading means are the business of the link above it.
#pragma once

#include "core/link/commandtext.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <optional>

class QSerialPort;
class QString;

// One request's reply, as it came.
struct LineReply
{
    QByteArray bytes; // as they came, line end included
    ReplyForm form = ReplyForm::Text;
    bool whole = false;       // ended at its full length or in quiet
    bool early = false;       // bytes came before the request could have been heard
    bool lineDialect = false; // the dialect the request was asked in
    int latencyMs = -1;       // from the request to the first byte
    qint64 firstAtMs = -1;    // when the first byte came
};

class LineExchange
{
public:
    // How long a supply that did not answer its last request gets to start
    // an answer: the longest reading's wire time (6 bytes out, 5 back,
    // 11.5 ms at 9600 baud) with room for the supply's own reaction.
    static constexpr int silentProbeMs = 25;
    // The quiet time that ends a reply before its full length (a missing
    // leading digit, the identity): about ten byte times at 9600 baud.
    static constexpr int replyGapMs = 10;
    // Units of this class ignore a command that follows the last bytes on the
    // line too closely; the same quiet lets a late reply arrive and be dropped.
    static constexpr int commandGapMs = 50;
    // A unit seen to answer later than the waits allow gets waits after its
    // own latency, up to this.
    static constexpr int longestLearntWaitMs = 600;

    explicit LineExchange(QSerialPort &port);

    // A new session on the port: nothing learnt of the line before is kept,
    // but what the last session on the same device left behind, and a reply
    // to an earlier session's request still coming is let come and go.
    void startSession();
    // What the next session on this device should know of the line.
    void rememberSession() const;

    // The one exchange: lets the line fall quiet where it must, empties the
    // input, sends, and reads the reply whole: its first byte within waitMs
    // (a probe while the supply is silent, unless fullWait), the rest until
    // the line is quiet or the reply is at its length, within boundMs.
    LineReply exchange(const QString &request, ReplyForm form, int waitMs, int boundMs, bool fullWait = false);
    // Whether the reply is well formed for its form: a reading of it is the
    // supply's answer to the request.
    static bool wellFormed(const LineReply &reply);
    // A command without reply, paced.
    void command(const QString &text);
    // The bytes as they stand (the dialect's LF added), without pacing.
    void send(const QString &text);
    // A plain pause of the calling thread, while the port is open.
    void pause(int ms);
    // The one rule for a second try: a try that failed is made once more only
    // while the supply speaks (or, afterSilence, also when it did not answer)
    // and the port is open.
    template <typename Attempt>
    bool onceMore(Attempt attempt, bool afterSilence = false);
    bool portOpen() const;
    // Whether the open terminal is there with nothing to read: no input, no
    // hang-up, no error.
    bool terminalIdle() const;
    // True when at least minBytes are buffered after at most maxWaits waits
    // of stepMs each; a wait ends early when bytes arrive.
    bool waitForReply(int minBytes, int maxWaits, int stepMs);
    // Waits until a command may go out at once: the gap after the last
    // exchange, while the supply speaks.
    void awaitCommandGap();
    // Lets a reply that may still be coming arrive and be dropped: the line
    // quiet for the gap that shows no reply is on its way any more, after
    // which the next request needs no settle of its own. True when something
    // came.
    bool settle();

    // Called after every exchange that reached the line and expected a reply,
    // with whether the supply sent anything: the link follows the unit by it.
    std::function<void(bool heard)> exchanged;

    // Whether the supply answered the last exchange that expected a reply,
    // well formed or not.
    bool answering() const { return state.answering; }
    // How long the supply has left every request unanswered since a reply to
    // one last came; 0 after such a reply.
    qint64 silentForMs() const;
    // The line dialect: requests and commands end in LF.
    bool lineDialect() const { return state.lineDialect; }
    void setLineDialect(bool on) { state.lineDialect = on; }
    // Whether a request without LF was sent so lately that a unit of the
    // dialect still holds its bytes and would read the next as one line.
    bool bareRequestHeld() const;
    // The quiet that ends a text reply: longer for an identity asked again.
    void setTextQuietMs(int ms) { textQuietMs = ms; }
    // What the identity's reply showed of the unit's speed: replies are waited
    // for after this latency. A classic unit found through the dialect's
    // request answers that one as late as the bare one: its reply is let come
    // and go before the next request.
    void learnUnitLatency(int ms, bool replyStillDue);
    // The next request keeps the gap after a command or the identity.
    void paceNext() { state.paceNext = true; }
    // Whether every request waits for the gap, as for a unit that drops
    // requests that follow too closely.
    bool pacesEveryRequest() const { return state.paceEveryRequest; }

    // Every request that expected a reply, and those that got no well-formed
    // one; read from any thread.
    quint64 made() const { return exchangesMade; }
    quint64 failed() const { return exchangesFailed; }

    qint64 now() const { return clock.elapsed(); }

private:
    // What the exchange knows of the line. It belongs to one session on one
    // port, so that nothing learnt of an earlier unit is kept by mistake.
    struct State
    {
        bool answering = true;
        bool lineDialect = false;
        qint64 quietSinceMs = 0;             // when the line last carried a byte, ours or the supply's
        qint64 lastHeardMs = -1;             // when the supply last sent a byte; -1 not since the open
        qint64 lastWriteMs = -1000;          // when the last request or command was written
        qint64 wireFreeAtMs = -1000;         // when the last bytes written have left the wire
        qint64 bareSentAtMs = -1000;         // when a request without LF last left the wire
        qint64 readToQuietUntilMs = -1;      // after a miss, replies are read until the line is quiet
        bool settleFirst = false;            // the last exchange ended badly: quiet before the next
        std::optional<ReplyForm> missedForm; // a reply that did not come and may yet
        bool paceNext = false;               // the next request follows a command or the identity
        bool lastPacedAnswered = false;
        bool paceEveryRequest = false; // the unit drops requests that follow too closely
        int badInARow = 0;             // exchanges in a row that got no well-formed reply
        int slowestReplyMs = 0;        // the longest a well-formed reply took to start since the open
        int unitLatencyMs = 0;         // how long the unit's identity took to start
        qint64 unansweredSinceMs = -1; // the first request the supply left unanswered since it last spoke
    };

    LineReply exchangeOnce(const QString &request, ReplyForm form, int waitMs, int boundMs, bool fullWait);
    // Waits for quiet where it is due, then empties the input; false when the
    // port is gone.
    bool prepareLine(bool paced);
    // Reads and drops what comes until the line has been quiet for gapMs,
    // within a bound; true when something came.
    bool letLineFallQuiet(int gapMs);
    // The quiet that shows no reply is on its way any more: the gap, or more
    // for a unit whose replies take longer to start.
    int settleGapMs() const;
    // Whether the supply sent a byte lately: the gaps and second tries serve
    // a supply that speaks, not a silent one.
    bool heardRecently() const;
    void clearInput();
    // What came within waitMs of the first byte: what the port holds, else
    // what the terminal gives; nothing when the wait ended empty or the port
    // failed.
    QByteArray takeInput(int waitMs);
    // What the terminal holds now, without a look for a hang-up.
    QByteArray readWaiting();
    // The same through the port's own wait and buffer.
    QByteArray portInput(int waitMs);
    // Writes to the open terminal itself; the bytes it took, 0 on failure.
    qint64 writeToTerminal(const QByteArray &bytes);
    LineReply readReply(ReplyForm form, int firstByteMs, int boundMs);
    void finishExchange(const LineReply &reply, bool wellFormed, bool paced);

    QSerialPort &port;
    QElapsedTimer clock;
    State state;
    int textQuietMs = replyGapMs;
    qint64 lastWriteUs = 0; // when the last bytes were written, and how many
    int lastWriteBytes = 0;
    std::atomic<quint64> exchangesMade{0};
    std::atomic<quint64> exchangesFailed{0};
};

// A set or switch the supply answered with another value, an identity that
// was none: tried once more. A reading a one-shot caller needs is asked again
// also when its request got no answer at all, as a unit that wants gaps
// drops it.
template <typename Attempt>
bool LineExchange::onceMore(Attempt attempt, bool afterSilence)
{
    if (attempt(false))
        return true;
    if (!portOpen() || !(answering() || afterSilence))
        return false;
    return attempt(true);
}
