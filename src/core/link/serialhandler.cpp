#include "core/link/serialhandler.h"

#include "core/link/portlist.h"
#include "core/link/unitmodels.h"
#include "core/process/runtimefolder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// How long a request waits for the first byte of its reply. A reading of the
// output voltage keeps its long wait; the others give a slow unit (replies
// that start 120 ms after the request are known) room.
const int voltageWaitMs = 1000;
const int replyWaitMs = 200;
const int identityWaitMs = 150;
// An identity that did not end in quiet is asked once more with these.
const int identityRetryWaitMs = 600;
// An identity that names no model of the family may be one cut short by a
// pause inside it: it is asked once more and read until the line has been
// quiet this long.
const int identityPauseQuietMs = 100;
// A unit seen to answer later than the waits allow gets waits after its own
// latency, up to this.
const int longestLearntWaitMs = 600;

// How long a supply that did not answer its last request gets to start an
// answer: the longest reading's wire time (6 bytes out, 5 back, 11.5 ms at
// 9600 baud) with room for the supply's own reaction.
const int silentProbeMs = 25;

// The quiet time that ends a reply before its full length (a missing leading
// digit, the identity): about ten byte times at 9600 baud.
const int replyGapMs = 10;
// The stray byte some units send after the ISET1? reply follows at once.
const int strayGapMs = 3;
// How long bytes of one reply may keep coming after its first.
const int replyBoundMs = 100;
const int identityBoundMs = 300;

// Units of this class ignore a command that follows the last bytes on the line
// too closely; the same quiet lets a late reply arrive and be dropped.
const int commandGapMs = 50;
// A unit of the line dialect holds bytes without LF for about 100 ms before it
// drops them; a request ending in LF sent sooner after a bare one would be
// read with it as one line that is no command.
const int partialCommandMs = 150;
// The most the line is given to fall quiet.
const int settleBoundMs = 1000;
// After a reply went wrong, replies are read until the line is quiet for this
// long, so that one run together with a late one is seen as such.
const int readToQuietForMs = 2000;
// A unit that answers but whose identity did not come is asked again, at
// most this often.
const int identifyAgainAfterMs = 2000;
// A supply that left every request unanswered for this long (the lamp's red
// condition) may have been switched off, or swapped for another unit behind
// the open port; one dropped request, as units that want gaps do, is far
// shorter.
const int silentUnitMs = 1000;
// What the last session on a device left behind is trusted this long.
const qint64 lineMemoryMs = 24 * 3600 * 1000;

// What bytes take on the wire: ten bits each at 9600 baud.
qint64 wireMs(int bytes)
{
    return (qint64(bytes) * 10 * 1000 + 9599) / 9600;
}
qint64 wireUs(int bytes)
{
    return qint64(bytes) * 10 * 1000 * 1000 / 9600;
}

bool wellFormed(const QByteArray &bytes, bool whole, ReplyForm form, bool lineDialect)
{
    switch (form) {
    case ReplyForm::Status:
        return replyStatus(bytes, lineDialect).has_value();
    case ReplyForm::Text:
        return whole && wholeIdentity(bytes);
    default:
        return replyNumber(bytes, form, lineDialect).has_value();
    }
}

} // namespace

SerialHandler::SerialHandler(QObject *parent)
    : QObject(parent)
    , serialPort(new QSerialPort(this)) // a child, so that it moves with the link to the line's thread
    , identityQuietMs(replyGapMs)
{
    lineClock.start();
    line.quietSinceMs = -commandGapMs;
    connect(serialPort, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
            SLOT(portFailed(QSerialPort::SerialPortError)));
}

SerialHandler::~SerialHandler()
{
    rememberLine();
    serialPort->close();
    delete serialPort;
}

bool SerialHandler::OpenPort(char portNumber)
{
    const QString name = portName(portNumber);
    if (!name.isEmpty())
        serialPort->setPortName(name);
    return openNamedPort();
}

bool SerialHandler::OpenPortNamed(const QString &name)
{
    serialPort->setPortName(name);
    return openNamedPort();
}

bool SerialHandler::ReopenLink()
{
    return openNamedPort();
}

bool SerialHandler::openNamedPort()
{
    // A port that is open already stays open on its device and keeps working.
    if (serialPort->isOpen())
        return false;
    serialPort->clearError();
    if (!serialPort->open(QIODevice::ReadWrite))
        return false;
    serialPort->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    serialPort->setStopBits(QSerialPort::OneStop);
    // What was learnt about the line and the unit belongs to the unit that was
    // there: a replugged port may hold another. A reply to an earlier
    // session's request may still be coming in: the line falls quiet before
    // the first request, so that none is taken from it, and the first request
    // keeps the gap after the last session's last command.
    const bool wasIdentified = line.identified || unit.known();
    line = LineState();
    unit = modelOf(QByteArray());
    line.quietSinceMs = now();
    recallLine();
    letLineFallQuiet(replyGapMs);
    if (wasIdentified)
        emit UnitIdentified();
    return serialPort->isOpen();
}

// When the device vanishes (an unplugged USB adapter) the serial module would
// report errors in a tight loop for as long as the port stays open. Closing it
// makes every later operation give its no-answer result at once; OpenPort opens
// it again once the device is back.
void SerialHandler::portFailed(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError && serialPort->isOpen())
        serialPort->close();
}

void SerialHandler::SendCommand(QString command)
{
    send(command);
}

void SerialHandler::send(const QString &text)
{
    if (!serialPort->isOpen())
        return;
    QByteArray bytes = text.toLatin1();
    if (line.lineDialect) {
        bytes += '\n';
        if (now() < line.bareSentAtMs + partialCommandMs)
            QThread::msleep(static_cast<unsigned long>(line.bareSentAtMs + partialCommandMs - now()));
    }
    // Taken before the write: no reply can come sooner than the request's own
    // wire time after it.
    line.lastWriteMs = now();
    lastWriteUs = lineClock.nsecsElapsed() / 1000;
    lastWriteBytes = bytes.size();
    serialPort->write(bytes);
    serialPort->flush();
    // The second flush finds the bytes gone and turns the port's write
    // notifier off again, so that it does not wake the line's thread for
    // nothing once the exchange is over.
    serialPort->flush();
    line.wireFreeAtMs = line.lastWriteMs + wireMs(bytes.size());
    line.quietSinceMs = qMax(line.quietSinceMs, line.wireFreeAtMs);
    if (!line.lineDialect)
        line.bareSentAtMs = line.wireFreeAtMs;
}

bool SerialHandler::WaitForReply(int minBytes, int maxWaits, int stepMs)
{
    int waitsLeft = maxWaits;
    while (serialPort->isOpen() && serialPort->bytesAvailable() < minBytes && waitsLeft > 0) {
        serialPort->waitForReadyRead(stepMs);
        --waitsLeft;
    }
    // A reply that completed during the last wait is a reply.
    return serialPort->isOpen() && serialPort->bytesAvailable() >= minBytes;
}

bool SerialHandler::letLineFallQuiet(int gapMs)
{
    bool heard = false;
    const qint64 bound = now() + settleBoundMs;
    while (serialPort->isOpen()) {
        if (serialPort->bytesAvailable() > 0) {
            serialPort->readAll();
            line.quietSinceMs = line.lastHeardMs = now();
            heard = true;
            continue;
        }
        const qint64 quietFor = now() - line.quietSinceMs;
        if (quietFor >= gapMs || now() >= bound)
            break;
        serialPort->waitForReadyRead(static_cast<int>(qMin(gapMs - quietFor, bound - now())));
    }
    if (heard) {
        line.answering = true;
        line.readToQuietUntilMs = now() + readToQuietForMs;
        line.missedForm.reset(); // the late reply came and went
    }
    return heard;
}

bool SerialHandler::heardRecently() const
{
    return line.lastHeardMs >= 0 && now() - line.lastHeardMs < readToQuietForMs;
}

// Replies queued behind a late one come each after the unit's own latency,
// which the link may not know: a settle that did not bring the line back in
// step is followed by one twice as long, up to the bound.
int SerialHandler::settleGapMs() const
{
    const int base = qMax(commandGapMs, line.slowestReplyMs + replyGapMs);
    return qMin(base << qMin(qMax(line.badInARow - 1, 0), 4), settleBoundMs - replyGapMs);
}

// Empties the input before a request, so that no reply is read from what an
// earlier one left behind; bytes found there show that the supply speaks, and
// that a reply came late.
void SerialHandler::clearInput()
{
    if (!serialPort->isOpen())
        return;
    // Takes in what the terminal holds. The look may also find the device
    // gone, which closes the port.
    serialPort->waitForReadyRead(0);
    if (!serialPort->isOpen() || serialPort->bytesAvailable() == 0)
        return;
    serialPort->clear(QSerialPort::Input);
    serialPort->readAll();
    line.missedForm.reset();
    line.lastHeardMs = now();
    line.answering = true;
    line.readToQuietUntilMs = now() + readToQuietForMs;
}

// The gaps serve a supply that speaks: one not heard for a while is only
// probed, so that it never holds the window for long, and a request after a
// command keeps the pause the command prescribes.
bool SerialHandler::prepareLine(bool paced)
{
    if (!serialPort->isOpen())
        return false;
    if (line.settleFirst && heardRecently())
        letLineFallQuiet(settleGapMs());
    else if ((paced || line.paceNext || line.paceEveryRequest) && heardRecently())
        letLineFallQuiet(commandGapMs);
    else if (line.paceNext && now() < line.lastWriteMs + commandGapMs)
        QThread::msleep(static_cast<unsigned long>(line.lastWriteMs + commandGapMs - now()));
    line.paceNext = false;
    line.settleFirst = false;
    clearInput();
    return serialPort->isOpen();
}

// A reply is read to its end: a number to its length, even across a pause
// inside it, within its bound; a status or an identity until the line is
// quiet. A byte that came before the request could have been heard whole
// belongs to an earlier request, and makes the reply none.
SerialHandler::Reply SerialHandler::readReply(ReplyForm form, int firstByteMs, int boundMs)
{
    Reply reply;
    reply.form = form;
    reply.lineDialect = line.lineDialect;
    const bool toQuiet = now() < line.readToQuietUntilMs;
    const qint64 start = now();
    // A millisecond of room for the clocks' steps.
    const qint64 earliestUs = lastWriteUs + wireUs(lastWriteBytes) - 1000;
    qint64 first = -1;
    qint64 last = -1;
    bool rested = false;
    while (serialPort->isOpen()) {
        if (serialPort->bytesAvailable() > 0) {
            if (lineClock.nsecsElapsed() / 1000 < earliestUs)
                reply.early = true;
            reply.bytes += serialPort->readAll();
            last = now();
            if (first < 0) {
                first = last;
                reply.firstAtMs = first;
                reply.latencyMs = static_cast<int>(first - start);
            }
            line.quietSinceMs = line.lastHeardMs = last;
            if (!toQuiet && form != ReplyForm::Status && replyAtFullLength(reply.bytes, form, line.lineDialect)) {
                reply.whole = true;
                break;
            }
            continue;
        }
        // A stray byte after the ISET1? reply follows it at once. A status
        // is one byte, or the first of a reply that is none: it keeps the
        // whole quiet.
        int gap = form == ReplyForm::Text ? identityQuietMs : replyGapMs;
        if (form == ReplyForm::AmpsWithStray && replyNumber(reply.bytes, ReplyForm::Amps, line.lineDialect))
            gap = strayGapMs;
        const bool cutShort = first >= 0 && replyShortOfLength(reply.bytes, form, line.lineDialect);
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
        const int due = first >= 0 ? replyBytesStillDue(reply.bytes, form, line.lineDialect) : 0;
        if (due >= 2 && !rested) {
            rested = true;
            const qint64 restUs = qMin(wireUs(due), (deadline - now()) * 1000);
            if (restUs > 0)
                QThread::usleep(static_cast<unsigned long>(restUs));
            serialPort->waitForReadyRead(0);
            continue;
        }
        serialPort->waitForReadyRead(static_cast<int>(deadline - now()));
    }
    return reply;
}

void SerialHandler::finishExchange(const Reply &reply, bool wellFormed, bool paced)
{
    const bool heard = !reply.bytes.isEmpty();
    line.answering = heard;
    if (heard) {
        line.unansweredSinceMs = -1;
    } else {
        // Any byte since the first miss shows the unit there.
        if (line.unansweredSinceMs < 0 || line.lastHeardMs >= line.unansweredSinceMs)
            line.unansweredSinceMs = line.lastWriteMs;
        if (line.identified && !line.identifying && now() - line.unansweredSinceMs >= silentUnitMs)
            forgetUnit();
    }
    if (wellFormed)
        line.slowestReplyMs = qMax(line.slowestReplyMs, qMin(reply.latencyMs, replyWaitMs));
    line.badInARow = wellFormed ? 0 : line.badInARow + 1;
    if (!wellFormed) {
        // A late reply may still be on its way: the quiet that lets it come
        // and go starts now, and the next request has another form.
        line.quietSinceMs = qMax(line.quietSinceMs, now());
        line.settleFirst = true;
        if (!heard)
            line.missedForm = reply.form;
        line.readToQuietUntilMs = now() + readToQuietForMs;
    }
    // A unit that drops a request coming close after the last one answers
    // the paced request and loses the next: from then on every request
    // waits for the gap.
    if (paced) {
        line.lastPacedAnswered = heard;
    } else {
        if (!heard && line.lastPacedAnswered)
            line.paceEveryRequest = true;
        line.lastPacedAnswered = false;
    }
    if (heard && line.identityAsked && !line.identified && !line.identifying
        && (line.unitLost || now() - line.identifiedAtMs >= identifyAgainAfterMs))
        Identify();
}

// After a request that got no reply, a late one may still come after the
// quiet the link leaves: before a request whose reply has the missed one's
// form (a voltage after a voltage, a current after a current), a request of
// another form (the status byte) goes first, so that the late bytes fall out
// in its exchange rather than pass for its answer.
SerialHandler::Reply SerialHandler::exchange(const QString &request, ReplyForm form, int waitMs, int boundMs,
                                             bool fullWait)
{
    // The quiet and the emptied input come first: late bytes found there
    // have fallen out already.
    if (line.missedForm && numbersAlike(*line.missedForm, form))
        prepareLine(false);
    const bool sameForm = line.missedForm && numbersAlike(*line.missedForm, form);
    line.missedForm.reset();
    if (sameForm && heardRecently())
        exchangeOnce(QString::fromLatin1(request::Status), ReplyForm::Status, replyWaitMs, replyBoundMs, false);
    return exchangeOnce(request, form, waitMs, boundMs, fullWait);
}

// Bytes dropped while the line fell quiet count as an answer of the supply:
// it speaks, and gets its full wait rather than the probe.
SerialHandler::Reply SerialHandler::exchangeOnce(const QString &request, ReplyForm form, int waitMs, int boundMs,
                                                 bool fullWait)
{
    const bool paced = line.paceNext || line.settleFirst || line.paceEveryRequest;
    ++exchangesMade;
    if (!prepareLine(false)) {
        line.answering = false;
        ++exchangesFailed;
        return Reply();
    }
    send(request);
    // A unit whose identity was seen to start late gets half as long again.
    const int learntMs = qMin(line.unitLatencyMs * 3 / 2 + replyGapMs, longestLearntWaitMs);
    const Reply reply = readReply(form, line.answering || fullWait ? qMax(waitMs, learntMs) : silentProbeMs, boundMs);
    const bool good = !reply.early && wellFormed(reply.bytes, reply.whole, form, reply.lineDialect);
    if (!good)
        ++exchangesFailed;
    finishExchange(reply, good, paced);
    return reply;
}

void SerialHandler::command(const QString &text)
{
    if (!prepareLine(true))
        return;
    send(text);
    line.paceNext = true;
}

void SerialHandler::pause(int ms)
{
    if (serialPort->isOpen())
        QThread::msleep(static_cast<unsigned long>(ms));
}

// A try that failed is made once more only while the supply speaks: a set or
// switch it answered with another value, an identity that was none. A
// reading a one-shot caller needs is asked again also when its request got
// no answer at all, as a unit that wants gaps drops it.
template <typename Attempt>
bool SerialHandler::onceMore(Attempt attempt, bool afterSilence)
{
    if (attempt(false))
        return true;
    if (!serialPort->isOpen() || !(line.answering || afterSilence))
        return false;
    return attempt(true);
}

std::optional<double> SerialHandler::readNumber(const char *request, ReplyForm form, int waitMs)
{
    std::optional<double> value;
    const auto ask = [&](bool) {
        const Reply reply = exchange(QString::fromLatin1(request), form, waitMs, replyBoundMs);
        value = reply.early ? std::nullopt : replyNumber(reply.bytes, form, reply.lineDialect);
        return value.has_value();
    };
    if (readingsTwice)
        onceMore(ask, true);
    else
        ask(false);
    return value;
}

std::optional<double> SerialHandler::ReadVoltage()
{
    return readNumber(request::Voltage, ReplyForm::Volts, voltageWaitMs);
}

std::optional<double> SerialHandler::ReadCurrent()
{
    return readNumber(request::Current, ReplyForm::Amps, replyWaitMs);
}

std::optional<unsigned char> SerialHandler::ReadStatus()
{
    std::optional<unsigned char> status;
    const auto ask = [&](bool) {
        const Reply reply
            = exchange(QString::fromLatin1(request::Status), ReplyForm::Status, replyWaitMs, replyBoundMs);
        status = reply.early ? std::nullopt : replyStatus(reply.bytes, reply.lineDialect);
        return status.has_value();
    };
    if (readingsTwice)
        onceMore(ask, true);
    else
        ask(false);
    return status;
}

double SerialHandler::GetVoltage()
{
    return ReadVoltage().value_or(0.0);
}

double SerialHandler::GetCurrent()
{
    return ReadCurrent().value_or(0.0);
}

char SerialHandler::GetStatus()
{
    return static_cast<char>(ReadStatus().value_or(0));
}

// The set goes out after the line's gap and its read-back after another; a
// unit that answered with another value may have dropped the set, which is
// then sent once more.
bool SerialHandler::setAndConfirm(const QString &set, const char *query, ReplyForm form, double value, double tolerance)
{
    const bool twice = readingsTwice;
    readingsTwice = false;
    const bool confirmed = onceMore([&](bool) {
        command(set);
        const std::optional<double> readBack = readNumber(query, form, replyWaitMs);
        return readBack && std::fabs(*readBack - value) <= tolerance;
    });
    readingsTwice = twice;
    return confirmed;
}

void SerialHandler::forgetUnit()
{
    line.identified = false;
    line.unitLost = true;
    unit = modelOf(QByteArray());
    emit UnitIdentified();
}

void SerialHandler::identifyLostUnit()
{
    if (line.unitLost && serialPort->isOpen())
        Identify();
}

bool SerialHandler::SetVoltage(double volts)
{
    identifyLostUnit();
    if (!withinLimit(volts, setLimitsNow(*this).volts))
        return false;
    return setAndConfirm(voltageSetCommand(volts), request::SetVoltage, ReplyForm::Volts, volts, 0.02);
}

bool SerialHandler::SetCurrent(double amps)
{
    identifyLostUnit();
    if (!withinLimit(amps, setLimitsNow(*this).amps))
        return false;
    return setAndConfirm(currentSetCommand(amps), request::SetCurrent, ReplyForm::AmpsWithStray, amps, 0.002);
}

SerialHandler::Reply SerialHandler::askIdentity(int firstByteMs, int boundMs)
{
    return exchange(QString::fromLatin1(request::Identity), ReplyForm::Text, firstByteMs, boundMs, true);
}

// Older firmware answers with sixteen characters, current firmware with up to
// 32 ("RND 320-KD3005P V4.2 SN:59834414"): the reply ends when the line falls
// quiet. A short identity is still the identity, and "Error" means nothing
// came at all.
QString SerialHandler::GetID()
{
    const Reply reply = askIdentity(line.answering ? identityWaitMs : silentProbeMs, identityBoundMs);
    return reply.bytes.isEmpty() ? noReplyText() : replyText(reply.bytes);
}

// A unit that does not answer a bare request may be one of the newer units
// that take a request only when it ends in LF; it is asked once more so,
// unless a late answer to the bare request showed a classic unit. A supply
// known to be silent is probed with the LF request alone, which units of both
// dialects answer; an answer that comes after the probe shows at the next
// exchange, and the identity is then asked with the full waits. What came that is no identity (a status byte, a late
// number, two answers run together) is asked for once more after the line is
// quiet, with a longer wait. The dialect is the one of a whole identity: LF at
// its end or not.
bool SerialHandler::Identify()
{
    line.identifying = true;
    line.identityAsked = true;
    line.identifiedAtMs = now();
    line.identified = false;
    qint64 bareAskedAtMs = -1;
    qint64 lineAskedAtMs = -1;
    Reply reply;
    const auto ask = [&](bool dialect, int waitMs) {
        line.lineDialect = dialect;
        (dialect ? lineAskedAtMs : bareAskedAtMs) = now();
        reply = askIdentity(waitMs, identityBoundMs);
        return !reply.bytes.isEmpty();
    };
    const bool whole = onceMore([&](bool again) {
        if (again) {
            letLineFallQuiet(settleGapMs());
            line.settleFirst = false;
            reply = askIdentity(identityRetryWaitMs, identityRetryWaitMs);
        } else if (!line.answering) {
            // Units of both dialects answer the request ending in LF, unless
            // a unit of the dialect still holds a bare request's bytes and
            // would read both as one line: then the bare one goes.
            ask(now() >= line.bareSentAtMs + partialCommandMs, silentProbeMs);
        } else if (!ask(false, identityWaitMs) && serialPort->isOpen()) {
            // A late answer to the bare request shows a classic unit.
            const bool late = letLineFallQuiet(settleGapMs());
            line.settleFirst = false;
            if (!late)
                ask(true, identityWaitMs);
        }
        return reply.whole && !reply.early && wholeIdentity(reply.bytes);
    });
    // A unit that always pauses at the same place inside its identity is read
    // whole when the quiet that ends it is longer than the pause.
    if (whole && !modelOf(reply.bytes).known() && serialPort->isOpen()) {
        letLineFallQuiet(settleGapMs());
        line.settleFirst = false;
        identityQuietMs = identityPauseQuietMs;
        const Reply longer = askIdentity(identityRetryWaitMs, identityRetryWaitMs);
        identityQuietMs = replyGapMs;
        if (longer.whole && !longer.early && wholeIdentity(longer.bytes))
            reply = longer;
    }
    line.identified = whole;
    // A unit that spoke was asked; a silent one stays lost.
    if (!reply.bytes.isEmpty() || whole)
        line.unitLost = false;
    // A classic unit found through the LF request answered the bare one late,
    // and answers the LF request after the same time: that reply is let come
    // and go before the next request.
    line.unitLatencyMs = whole ? qMin(reply.latencyMs, longestLearntWaitMs) : 0;
    if (whole && line.lineDialect && !reply.bytes.endsWith('\n')) {
        line.settleFirst = true;
        if (bareAskedAtMs >= 0)
            line.unitLatencyMs = static_cast<int>(qMin<qint64>(reply.firstAtMs - bareAskedAtMs, longestLearntWaitMs));
        line.slowestReplyMs = qMax(line.slowestReplyMs, line.unitLatencyMs);
    }
    line.lineDialect = whole && reply.bytes.endsWith('\n');
    unit = modelOf(whole ? reply.bytes : QByteArray());
    // The tool's --rating is for the first unlisted unit it meets.
    if (whole && !unit.known() && nextUnknownRating && !statedRatings.contains(unit.identity)) {
        statedRatings.insert(unit.identity, *nextUnknownRating);
        nextUnknownRating.reset();
    }
    line.paceNext = true;
    line.identifying = false;
    emit UnitIdentified();
    return whole;
}

void SerialHandler::SetOutput(bool on)
{
    command(switchCommand(SupplySwitch::Output, on));
    pause(50);
}

void SerialHandler::SetOverVoltageProtection(bool on)
{
    command(switchCommand(SupplySwitch::OverVoltageProtection, on));
    pause(50);
}

void SerialHandler::SetOverCurrentProtection(bool on)
{
    command(switchCommand(SupplySwitch::OverCurrentProtection, on));
    pause(50);
}

void SerialHandler::SetBeep(bool on)
{
    command(switchCommand(SupplySwitch::Beep, on));
    pause(50);
}

bool SerialHandler::SwitchConfirmed(SupplySwitch which, bool on)
{
    const bool twice = readingsTwice;
    readingsTwice = false;
    const bool confirmed = onceMore([&](bool) {
        command(switchCommand(which, on));
        pause(50);
        const std::optional<unsigned char> status = ReadStatus();
        return status && ((*status & switchStatusBit(which)) != 0) == on;
    });
    readingsTwice = twice;
    return confirmed;
}

bool SerialHandler::SaveMemory(int number)
{
    if (number < 1 || number > memories)
        return false;
    command(memoryCommand(true, number));
    pause(50);
    return true;
}

bool SerialHandler::RecallMemory(int number)
{
    if (number < 1 || number > memories)
        return false;
    identifyLostUnit();
    if (!recallAllowed(setLimitsNow(*this)))
        return false;
    command(memoryCommand(false, number));
    pause(50);
    return true;
}

std::optional<double> SerialHandler::ReadSetVoltage()
{
    return readNumber(request::SetVoltage, ReplyForm::Volts, replyWaitMs);
}

std::optional<double> SerialHandler::ReadSetCurrent()
{
    return readNumber(request::SetCurrent, ReplyForm::AmpsWithStray, replyWaitMs);
}

bool SerialHandler::GetSetValues(double *volts, double *amps)
{
    const std::optional<double> setVolts = ReadSetVoltage();
    if (!setVolts)
        return false;
    const std::optional<double> setAmps = ReadSetCurrent();
    if (!setAmps)
        return false;
    *volts = *setVolts;
    *amps = *setAmps;
    return true;
}

void SerialHandler::AwaitCommandGap()
{
    if (serialPort->isOpen() && heardRecently())
        letLineFallQuiet(commandGapMs);
}

double SerialHandler::RatedVolts() const
{
    return unit.ratedVolts;
}

double SerialHandler::RatedAmps() const
{
    return unit.ratedAmps;
}

void SerialHandler::SetStatedRatings(const StatedRatings &byIdentity)
{
    statedRatings = byIdentity;
}

void SerialHandler::StateRatingOfNextUnknown(const StatedRating &rating)
{
    nextUnknownRating = rating;
}

std::optional<StatedRating> SerialHandler::StatedRatingNow() const
{
    if (!line.identified || unit.known() || !statedRatings.contains(unit.identity))
        return std::nullopt;
    return statedRatings.value(unit.identity);
}

// The memory of a device lives in the user's runtime folder, named after the
// device node with its links resolved, and holds the node's change time, so
// that a replugged adapter or a new terminal starts afresh.
QString SerialHandler::lineMemoryPath() const
{
    const QString folder = runtimeFolder();
    const QString name = serialPort->portName();
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QString device = deviceOfPort(name);
    if (device.isEmpty())
        return QString();
    return folder + QStringLiteral("line") + QString(device).replace(QLatin1Char('/'), QLatin1Char('_'));
}

namespace {

qint64 deviceChangedMs(const QSerialPort &port)
{
    const QString name = port.portName();
    return QFileInfo(name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name)
        .metadataChangeTime()
        .toMSecsSinceEpoch();
}

} // namespace

void SerialHandler::recallLine()
{
    const QString path = lineMemoryPath();
    if (path.isEmpty())
        return;
    const QByteArray memory = readPrivateFile(path, 200);
    const QList<QByteArray> fields = memory.left(memory.indexOf('\n')).trimmed().split(' ');
    if (fields.size() != 3 || fields.at(0).toLongLong() != deviceChangedMs(*serialPort))
        return;
    const qint64 sinceMs = QDateTime::currentMSecsSinceEpoch() - fields.at(1).toLongLong();
    if (sinceMs < 0 || sinceMs > lineMemoryMs)
        return;
    line.wireFreeAtMs = line.lastWriteMs = now() - sinceMs;
    line.quietSinceMs = qMax(line.quietSinceMs, line.wireFreeAtMs);
    line.paceNext = true;
    line.paceEveryRequest = fields.at(2) == "1";
}

void SerialHandler::rememberLine() const
{
    const QString path = lineMemoryPath();
    if (path.isEmpty() || !serialPort->isOpen() || line.lastWriteMs < 0)
        return;
    // A few bytes, rewritten in place: a reader that finds them torn finds no
    // memory, which costs only a relearning.
    if (!makeRuntimeFolder())
        return;
    const qint64 wireFreeAt = QDateTime::currentMSecsSinceEpoch() - (now() - line.wireFreeAtMs);
    writePrivateFile(path,
                     QByteArray::number(deviceChangedMs(*serialPort)) + ' ' + QByteArray::number(wireFreeAt) + ' '
                         + (line.paceEveryRequest ? "1" : "0") + '\n');
}
