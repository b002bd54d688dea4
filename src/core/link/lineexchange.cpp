#include "core/link/lineexchange.h"

#include "core/link/linememory.h"
#include "core/link/unitmodels.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

#include <cerrno>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The stray byte some units send after the ISET1? reply follows at once.
const int strayGapMs = 3;
// The request the link sends ahead of one whose reply has a missed one's form.
const int statusWaitMs = 200;
const int statusBoundMs = 100;
// A unit of the line dialect holds bytes without LF for about 100 ms before it
// drops them; a request ending in LF sent sooner after a bare one would be
// read with it as one line that is no command.
const int partialCommandMs = 150;
// The most the line is given to fall quiet.
const int settleBoundMs = 1000;
// After a reply went wrong, replies are read until the line is quiet for this
// long, so that one run together with a late one is seen as such.
const int readToQuietForMs = 2000;
// A well-formed reply that started late teaches the settle after a miss to
// wait longer, by at most a reading's own wait.
const int longestTaughtWaitMs = 200;

// What bytes take on the wire: ten bits each at 9600 baud.
qint64 wireMs(int bytes)
{
    return (qint64(bytes) * 10 * 1000 + 9599) / 9600;
}
qint64 wireUs(int bytes)
{
    return qint64(bytes) * 10 * 1000 * 1000 / 9600;
}

// A rest until the rest of a reply is due. The kernel lets a sleep run up to
// 50 us late by default: twice a sample at "max", that is a share of the line
// lost. The thread that rests asks for its sleeps to end on time.
void restFor(qint64 us)
{
    static thread_local const bool onTime = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    Q_UNUSED(onTime)
    QThread::usleep(static_cast<unsigned long>(us));
}

// What the terminal shows within waitMs: input, a hang-up or an error as
// poll(2) tells them; 0 when the wait ended with nothing, -1 when the look
// failed.
int lookAtTerminal(int fd, int waitMs)
{
    pollfd terminal{fd, POLLIN, 0};
    const QDeadlineTimer deadline(qMax(waitMs, 0));
    int ready;
    do {
        ready = ::poll(&terminal, 1, static_cast<int>(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? terminal.revents : ready;
}

// One read of what the terminal holds, a few replies' worth at most: the
// count read(2) gives, the bytes in bytes.
ssize_t readTerminal(int fd, QByteArray &bytes)
{
    char buffer[512];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        bytes = QByteArray(buffer, static_cast<int>(got));
    return got;
}

} // namespace

LineExchange::LineExchange(QSerialPort &port)
    : port(port)
{
    clock.start();
    state.quietSinceMs = -commandGapMs;
}

void LineExchange::startSession()
{
    state = State();
    state.quietSinceMs = now();
    if (const std::optional<LineMemory> memory = recallLineMemory(port.portName())) {
        state.wireFreeAtMs = state.lastWriteMs = now() - memory->sinceWireFreeMs;
        state.quietSinceMs = qMax(state.quietSinceMs, state.wireFreeAtMs);
        state.paceNext = true;
        state.paceEveryRequest = memory->paceEveryRequest;
    }
    letLineFallQuiet(replyGapMs);
}

void LineExchange::rememberSession() const
{
    if (!port.isOpen() || state.lastWriteMs < 0)
        return;
    rememberLineMemory(port.portName(), LineMemory{now() - state.wireFreeAtMs, state.paceEveryRequest});
}

bool LineExchange::wellFormed(const LineReply &reply)
{
    if (reply.early)
        return false;
    switch (reply.form) {
    case ReplyForm::Status:
        return replyStatus(reply.bytes, reply.lineDialect).has_value();
    case ReplyForm::Text:
        return reply.whole && wholeIdentity(reply.bytes);
    default:
        return replyNumber(reply.bytes, reply.form, reply.lineDialect).has_value();
    }
}

qint64 LineExchange::silentForMs() const
{
    return state.unansweredSinceMs < 0 ? 0 : now() - state.unansweredSinceMs;
}

bool LineExchange::bareRequestHeld() const
{
    return now() < state.bareSentAtMs + partialCommandMs;
}

void LineExchange::learnUnitLatency(int ms, bool replyStillDue)
{
    state.unitLatencyMs = qMin(ms, longestLearntWaitMs);
    if (replyStillDue) {
        state.settleFirst = true;
        state.slowestReplyMs = qMax(state.slowestReplyMs, state.unitLatencyMs);
    }
}

bool LineExchange::portOpen() const
{
    return port.isOpen();
}

bool LineExchange::terminalIdle() const
{
    return port.handle() >= 0 && lookAtTerminal(static_cast<int>(port.handle()), 0) == 0;
}

bool LineExchange::settle()
{
    const bool heard = letLineFallQuiet(settleGapMs());
    state.settleFirst = false;
    return heard;
}

void LineExchange::awaitCommandGap()
{
    if (port.isOpen() && heardRecently())
        letLineFallQuiet(commandGapMs);
}

void LineExchange::send(const QString &text)
{
    if (!port.isOpen())
        return;
    QByteArray bytes = text.toLatin1();
    if (state.lineDialect) {
        bytes += '\n';
        if (now() < state.bareSentAtMs + partialCommandMs)
            QThread::msleep(static_cast<unsigned long>(state.bareSentAtMs + partialCommandMs - now()));
    }
    // Taken before the write: no reply can come sooner than the request's own
    // wire time after it.
    state.lastWriteMs = now();
    lastWriteUs = clock.nsecsElapsed() / 1000;
    lastWriteBytes = bytes.size();
    const qint64 direct = port.bytesToWrite() == 0 ? writeToTerminal(bytes) : 0;
    if (direct < bytes.size()) {
        port.write(bytes.mid(direct));
        port.flush();
        // The second flush finds the bytes gone and turns the port's write
        // notifier off again, so that it does not wake the line's thread for
        // nothing once the exchange is over. A write that failed has closed
        // the port already.
        if (port.isOpen())
            port.flush();
    }
    state.wireFreeAtMs = state.lastWriteMs + wireMs(bytes.size());
    state.quietSinceMs = qMax(state.quietSinceMs, state.wireFreeAtMs);
    if (!state.lineDialect)
        state.bareSentAtMs = state.wireFreeAtMs;
}

// A request is a few bytes, and the terminal takes them at once. Through the
// port's own buffer, each would switch the port's write notifier on and off:
// two changes to the thread's poll set, each waking its event loop, for every
// request a log at "max" sends eighty times a second. What the terminal does
// not take, and a failed write, go the port's way: it writes again and
// reports a failure as the error that closes the port, as it always did.
qint64 LineExchange::writeToTerminal(const QByteArray &bytes)
{
    const int fd = static_cast<int>(port.handle());
    if (fd < 0)
        return 0;
    for (;;) {
        const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        return written < 0 ? 0 : written;
    }
}

// The port reads what comes through its own wait into a buffer of 32 KiB:
// at "max" that was a sixth of the CPU a sample costs. The exchange reads the
// few bytes of a reply from the terminal itself, after what the port holds
// already. Everything else the terminal tells (a hang-up, an error, a read
// that fails) is left to the port's own look, which reports it as the error
// that closes the port, as it always did; so is a wait while the port still
// has bytes of a request to write.
QByteArray LineExchange::takeInput(int waitMs)
{
    if (!port.isOpen())
        return QByteArray();
    if (port.bytesAvailable() > 0 || port.bytesToWrite() > 0)
        return portInput(waitMs);
    const int fd = static_cast<int>(port.handle());
    const int seen = lookAtTerminal(fd, waitMs);
    if (seen == 0)
        return QByteArray();
    if (seen == POLLIN) {
        QByteArray bytes;
        const ssize_t got = readTerminal(fd, bytes);
        if (got > 0 || (got < 0 && errno == EAGAIN))
            return bytes;
    }
    return portInput(0);
}

// The port sets the terminal to return at once, with nothing as with a
// hang-up: a hang-up read here shows at the next wait's look.
QByteArray LineExchange::readWaiting()
{
    if (!port.isOpen())
        return QByteArray();
    if (port.bytesAvailable() > 0 || port.bytesToWrite() > 0)
        return portInput(0);
    QByteArray bytes;
    readTerminal(static_cast<int>(port.handle()), bytes);
    return bytes;
}

QByteArray LineExchange::portInput(int waitMs)
{
    if (port.bytesAvailable() == 0)
        port.waitForReadyRead(waitMs);
    return port.isOpen() ? port.readAll() : QByteArray();
}

bool LineExchange::waitForReply(int minBytes, int maxWaits, int stepMs)
{
    int waitsLeft = maxWaits;
    while (port.isOpen() && port.bytesAvailable() < minBytes && waitsLeft > 0) {
        port.waitForReadyRead(stepMs);
        --waitsLeft;
    }
    // A reply that completed during the last wait is a reply.
    return port.isOpen() && port.bytesAvailable() >= minBytes;
}

bool LineExchange::letLineFallQuiet(int gapMs)
{
    bool heard = false;
    const qint64 bound = now() + settleBoundMs;
    QByteArray came = port.bytesAvailable() > 0 ? port.readAll() : QByteArray(); // what the port holds already
    while (port.isOpen()) {
        if (!came.isEmpty()) {
            state.quietSinceMs = state.lastHeardMs = now();
            heard = true;
        }
        const qint64 quietFor = now() - state.quietSinceMs;
        if (quietFor >= gapMs || now() >= bound)
            break;
        came = takeInput(static_cast<int>(qMin(gapMs - quietFor, bound - now())));
    }
    if (heard) {
        state.answering = true;
        state.readToQuietUntilMs = now() + readToQuietForMs;
        state.missedForm.reset(); // the late reply came and went
    }
    return heard;
}

bool LineExchange::heardRecently() const
{
    return state.lastHeardMs >= 0 && now() - state.lastHeardMs < readToQuietForMs;
}

// Replies queued behind a late one come each after the unit's own latency,
// which the link may not know: a settle that did not bring the line back in
// step is followed by one twice as long, up to the bound.
int LineExchange::settleGapMs() const
{
    const int base = qMax(commandGapMs, state.slowestReplyMs + replyGapMs);
    return qMin(base << qMin(qMax(state.badInARow - 1, 0), 4), settleBoundMs - replyGapMs);
}

// Empties the input before a request, so that no reply is read from what an
// earlier one left behind; bytes found there show that the supply speaks, and
// that a reply came late.
void LineExchange::clearInput()
{
    if (!port.isOpen())
        return;
    // The look may also find the device gone, which closes the port.
    if (takeInput(0).isEmpty() || !port.isOpen())
        return;
    port.clear(QSerialPort::Input);
    port.readAll();
    state.missedForm.reset();
    state.lastHeardMs = now();
    state.answering = true;
    state.readToQuietUntilMs = now() + readToQuietForMs;
}

// The gaps serve a supply that speaks: one not heard for a while is only
// probed, so that it never holds the window for long, and a request after a
// command keeps the pause the command prescribes.
bool LineExchange::prepareLine(bool paced)
{
    if (!port.isOpen())
        return false;
    if (state.settleFirst && heardRecently())
        letLineFallQuiet(settleGapMs());
    else if ((paced || state.paceNext || state.paceEveryRequest) && heardRecently())
        letLineFallQuiet(commandGapMs);
    else if (state.paceNext && now() < state.lastWriteMs + commandGapMs)
        QThread::msleep(static_cast<unsigned long>(state.lastWriteMs + commandGapMs - now()));
    state.paceNext = false;
    state.settleFirst = false;
    clearInput();
    return port.isOpen();
}

// A reply is read to its end: a number to its length, even across a pause
// inside it, within its bound; a status or an identity until the line is
// quiet. A byte that came before the request could have been heard whole
// belongs to an earlier request, and makes the reply none.
LineReply LineExchange::readReply(ReplyForm form, int firstByteMs, int boundMs)
{
    LineReply reply;
    reply.form = form;
    reply.lineDialect = state.lineDialect;
    const bool toQuiet = now() < state.readToQuietUntilMs;
    const qint64 start = now();
    // A millisecond of room for the clocks' steps.
    const qint64 earliestUs = lastWriteUs + wireUs(lastWriteBytes) - 1000;
    qint64 first = -1;
    qint64 last = -1;
    bool rested = false;
    QByteArray came; // what the last wait brought
    while (port.isOpen()) {
        if (!came.isEmpty()) {
            if (clock.nsecsElapsed() / 1000 < earliestUs)
                reply.early = true;
            reply.bytes += came;
            came.clear();
            last = now();
            if (first < 0) {
                first = last;
                reply.firstAtMs = first;
                reply.latencyMs = static_cast<int>(first - start);
            }
            state.quietSinceMs = state.lastHeardMs = last;
            if (!toQuiet && form != ReplyForm::Status && replyAtFullLength(reply.bytes, form, state.lineDialect)) {
                reply.whole = true;
                break;
            }
            continue;
        }
        // A stray byte after the ISET1? reply follows it at once. A status
        // is one byte, or the first of a reply that is none: it keeps the
        // whole quiet.
        int gap = form == ReplyForm::Text ? textQuietMs : replyGapMs;
        if (form == ReplyForm::AmpsWithStray && replyNumber(reply.bytes, ReplyForm::Amps, state.lineDialect))
            gap = strayGapMs;
        const bool cutShort = first >= 0 && replyShortOfLength(reply.bytes, form, state.lineDialect);
        const qint64 deadline
            = first < 0 ? start + firstByteMs : (cutShort ? first + boundMs : qMin(last + gap, first + boundMs));
        if (now() >= deadline) {
            reply.whole = first >= 0 && !cutShort && now() - last >= gap;
            break;
        }
        // The rest of a number comes a byte a millisecond: waking for each
        // byte costs the line's thread more than the whole exchange else does.
        // One rest as long as the bytes still due to its full length take on
        // the wire ends when the last of them has come from a unit that sends
        // them back to back; what is still missing then (a pause inside the
        // reply, a late or a stray byte) is waited for byte by byte as before,
        // and a first byte that came early was seen before the rest.
        const int due = first >= 0 ? replyBytesStillDue(reply.bytes, form, state.lineDialect) : 0;
        if (due >= 2 && !rested) {
            rested = true;
            const qint64 restUs = qMin(wireUs(due), (deadline - now()) * 1000);
            if (restUs > 0)
                restFor(restUs);
            came = readWaiting();
            continue;
        }
        came = takeInput(static_cast<int>(deadline - now()));
    }
    return reply;
}

void LineExchange::finishExchange(const LineReply &reply, bool wellFormed, bool paced)
{
    const bool heard = !reply.bytes.isEmpty();
    state.answering = heard;
    if (heard) {
        state.unansweredSinceMs = -1;
    } else {
        // Any byte since the first miss shows the unit there.
        if (state.unansweredSinceMs < 0 || state.lastHeardMs >= state.unansweredSinceMs)
            state.unansweredSinceMs = state.lastWriteMs;
    }
    if (wellFormed)
        state.slowestReplyMs = qMax(state.slowestReplyMs, qMin(reply.latencyMs, longestTaughtWaitMs));
    state.badInARow = wellFormed ? 0 : state.badInARow + 1;
    if (!wellFormed) {
        // A late reply may still be on its way: the quiet that lets it come
        // and go starts now, and the next request has another form.
        state.quietSinceMs = qMax(state.quietSinceMs, now());
        state.settleFirst = true;
        if (!heard)
            state.missedForm = reply.form;
        state.readToQuietUntilMs = now() + readToQuietForMs;
    }
    // A unit that drops a request coming close after the last one answers
    // the paced request and loses the next: from then on every request
    // waits for the gap.
    if (paced) {
        state.lastPacedAnswered = heard;
    } else {
        if (!heard && state.lastPacedAnswered)
            state.paceEveryRequest = true;
        state.lastPacedAnswered = false;
    }
    if (exchanged)
        exchanged(heard);
}

// After a request that got no reply, a late one may still come after the
// quiet the link leaves: before a request whose reply has the missed one's
// form (a voltage after a voltage, a current after a current), a request of
// another form (the status byte) goes first, so that the late bytes fall out
// in its exchange rather than pass for its answer.
LineReply LineExchange::exchange(const QString &request, ReplyForm form, int waitMs, int boundMs, bool fullWait)
{
    // The quiet and the emptied input come first: late bytes found there
    // have fallen out already.
    if (state.missedForm && numbersAlike(*state.missedForm, form))
        prepareLine(false);
    const bool sameForm = state.missedForm && numbersAlike(*state.missedForm, form);
    state.missedForm.reset();
    if (sameForm && heardRecently())
        exchangeOnce(QString::fromLatin1(request::Status), ReplyForm::Status, statusWaitMs, statusBoundMs, false);
    return exchangeOnce(request, form, waitMs, boundMs, fullWait);
}

// Bytes dropped while the line fell quiet count as an answer of the supply:
// it speaks, and gets its full wait rather than the probe.
LineReply LineExchange::exchangeOnce(const QString &request, ReplyForm form, int waitMs, int boundMs, bool fullWait)
{
    const bool paced = state.paceNext || state.settleFirst || state.paceEveryRequest;
    ++exchangesMade;
    if (!prepareLine(false)) {
        state.answering = false;
        ++exchangesFailed;
        return LineReply();
    }
    send(request);
    // A unit whose identity was seen to start late gets half as long again.
    const int learntMs = qMin(state.unitLatencyMs * 3 / 2 + replyGapMs, longestLearntWaitMs);
    const LineReply reply
        = readReply(form, state.answering || fullWait ? qMax(waitMs, learntMs) : silentProbeMs, boundMs);
    const bool good = wellFormed(reply);
    if (!good)
        ++exchangesFailed;
    finishExchange(reply, good, paced);
    return reply;
}

void LineExchange::command(const QString &text)
{
    if (!prepareLine(true))
        return;
    send(text);
    state.paceNext = true;
}

void LineExchange::pause(int ms)
{
    if (port.isOpen())
        QThread::msleep(static_cast<unsigned long>(ms));
}
