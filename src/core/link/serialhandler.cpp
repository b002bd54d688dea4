#include "core/link/serialhandler.h"

#include "core/link/unitmodels.h"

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
// The most the line is given to fall quiet.
const int settleBoundMs = 1000;
// After a reply went wrong, replies are read until the line is quiet for this
// long, so that one run together with a late one is seen as such.
const int readToQuietForMs = 2000;
// A unit that answers but whose identity did not come is asked again, at
// most this often.
const int identifyAgainAfterMs = 2000;
// Back-to-back requests lost right after paced ones were answered, this many
// times in a row, show a unit that needs the gap before every request.
const int missesBeforePacing = 3;

// What bytes take on the wire: ten bits each at 9600 baud.
qint64 wireMs(int bytes)
{
    return (qint64(bytes) * 10 * 1000 + 9599) / 9600;
}

// An identity names a model: it holds letters. A status byte or a number
// that came late is none.
bool plausibleIdentity(const QByteArray &bytes)
{
    const QString text = receivedIdentity(bytes);
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

bool wellFormed(const QByteArray &bytes, bool whole, ReplyForm form, bool lineDialect)
{
    switch (form) {
    case ReplyForm::Status:
        return replyStatus(bytes, lineDialect).has_value();
    case ReplyForm::Text:
        return whole && plausibleIdentity(bytes);
    default:
        return replyNumber(bytes, form, lineDialect).has_value();
    }
}

} // namespace

SerialHandler::SerialHandler(QObject *parent)
    : QObject(parent)
    , serialPort(new QSerialPort)
{
    lineClock.start();
    quietSinceMs = -commandGapMs;
    connect(serialPort, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
            SLOT(portFailed(QSerialPort::SerialPortError)));
}

SerialHandler::~SerialHandler()
{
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
    // What was learnt about the line belongs to the unit that was there. A
    // reply to an earlier session's request may still be coming in: the line
    // falls quiet before the first request, so that none is taken from it.
    answering = true;
    settleFirst = false;
    paceNext = false;
    readToQuietUntilMs = -1;
    lastPacedAnswered = false;
    missesAfterPaced = 0;
    paceEveryRequest = false;
    slowestReplyMs = 0;
    badInARow = 0;
    lastHeardMs = -1;
    quietSinceMs = now();
    letLineFallQuiet(replyGapMs);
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
    if (lineDialect)
        bytes += '\n';
    serialPort->write(bytes);
    serialPort->flush();
    lastWriteMs = now();
    quietSinceMs = qMax(quietSinceMs, now() + wireMs(bytes.size()));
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
            quietSinceMs = lastHeardMs = now();
            heard = true;
            continue;
        }
        const qint64 quietFor = now() - quietSinceMs;
        if (quietFor >= gapMs || now() >= bound)
            break;
        serialPort->waitForReadyRead(static_cast<int>(qMin(gapMs - quietFor, bound - now())));
    }
    if (heard) {
        answering = true;
        readToQuietUntilMs = now() + readToQuietForMs;
    }
    return heard;
}

// Replies queued behind a late one come each after the unit's own latency,
// which the link may not know: a settle that did not bring the line back in
// step is followed by one twice as long, up to the bound.
bool SerialHandler::heardRecently() const
{
    return lastHeardMs >= 0 && now() - lastHeardMs < readToQuietForMs;
}

int SerialHandler::settleGapMs() const
{
    const int base = qMax(commandGapMs, slowestReplyMs + replyGapMs);
    return qMin(base << qMin(qMax(badInARow - 1, 0), 4), settleBoundMs - replyGapMs);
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
    lastHeardMs = now();
    answering = true;
    readToQuietUntilMs = now() + readToQuietForMs;
}

// The gaps serve a supply that speaks: one not heard for a while is only
// probed, so that it never holds the window for long, and a request after a
// command keeps the pause the command prescribes.
bool SerialHandler::prepareLine(bool paced)
{
    if (!serialPort->isOpen())
        return false;
    if (settleFirst && heardRecently())
        letLineFallQuiet(settleGapMs());
    else if ((paced || paceNext || paceEveryRequest) && heardRecently())
        letLineFallQuiet(commandGapMs);
    else if (paceNext && now() < lastWriteMs + commandGapMs)
        QThread::msleep(static_cast<unsigned long>(lastWriteMs + commandGapMs - now()));
    paceNext = false;
    settleFirst = false;
    clearInput();
    return serialPort->isOpen();
}

SerialHandler::Reply SerialHandler::readReply(ReplyForm form, int firstByteMs, int boundMs)
{
    Reply reply;
    const bool toQuiet = now() < readToQuietUntilMs;
    const qint64 start = now();
    qint64 first = -1;
    qint64 last = -1;
    while (serialPort->isOpen()) {
        if (serialPort->bytesAvailable() > 0) {
            reply.bytes += serialPort->readAll();
            last = now();
            if (first < 0) {
                first = last;
                reply.latencyMs = static_cast<int>(first - start);
            }
            quietSinceMs = lastHeardMs = last;
            if (!toQuiet && form != ReplyForm::Status && replyAtFullLength(reply.bytes, form, lineDialect)) {
                reply.whole = true;
                break;
            }
            continue;
        }
        // A status of more than one byte, or a stray byte after the ISET1?
        // reply, follows its first byte at once.
        int gap = replyGapMs;
        if ((form == ReplyForm::AmpsWithStray && replyNumber(reply.bytes, ReplyForm::Amps, lineDialect))
            || (form == ReplyForm::Status && replyStatus(reply.bytes, lineDialect)))
            gap = strayGapMs;
        const qint64 deadline = first < 0 ? start + firstByteMs : qMin(last + gap, first + boundMs);
        if (now() >= deadline) {
            reply.whole = first >= 0 && now() - last >= gap;
            break;
        }
        serialPort->waitForReadyRead(static_cast<int>(deadline - now()));
    }
    return reply;
}

void SerialHandler::finishExchange(const Reply &reply, bool wellFormed, bool paced)
{
    const bool heard = !reply.bytes.isEmpty();
    answering = heard;
    if (wellFormed)
        slowestReplyMs = qMax(slowestReplyMs, qMin(reply.latencyMs, replyWaitMs));
    badInARow = wellFormed ? 0 : badInARow + 1;
    if (!wellFormed) {
        // A late reply may still be on its way: the quiet that lets it come
        // and go starts now.
        quietSinceMs = qMax(quietSinceMs, now());
        settleFirst = true;
        readToQuietUntilMs = now() + readToQuietForMs;
    }
    // A unit that drops a request coming close after the last one answers
    // the paced request and loses the next: learnt after a few in a row.
    if (paced) {
        lastPacedAnswered = heard;
    } else {
        if (!heard && lastPacedAnswered && ++missesAfterPaced >= missesBeforePacing)
            paceEveryRequest = true;
        if (heard)
            missesAfterPaced = 0;
        lastPacedAnswered = false;
    }
    if (heard && identityAsked && !identified && !identifying && now() - identifiedAtMs >= identifyAgainAfterMs)
        Identify();
}

// Bytes dropped while the line fell quiet count as an answer of the supply:
// it speaks, and gets its full wait rather than the probe.
SerialHandler::Reply SerialHandler::exchange(const QString &request, ReplyForm form, int waitMs, int boundMs,
                                             bool fullWait)
{
    const bool paced = paceNext || settleFirst || paceEveryRequest;
    if (!prepareLine(false)) {
        answering = false;
        return Reply();
    }
    send(request);
    const Reply reply = readReply(form, answering || fullWait ? waitMs : silentProbeMs, boundMs);
    finishExchange(reply, wellFormed(reply.bytes, reply.whole, form, lineDialect), paced);
    return reply;
}

void SerialHandler::command(const QString &text)
{
    if (!prepareLine(true))
        return;
    send(text);
    paceNext = true;
}

void SerialHandler::pause(int ms)
{
    if (serialPort->isOpen())
        QThread::msleep(static_cast<unsigned long>(ms));
}

std::optional<double> SerialHandler::readNumber(const char *request, ReplyForm form, int waitMs)
{
    const Reply reply = exchange(QString::fromLatin1(request), form, waitMs, replyBoundMs);
    return replyNumber(reply.bytes, form, lineDialect);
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
    const Reply reply = exchange(QString::fromLatin1(request::Status), ReplyForm::Status, replyWaitMs, replyBoundMs);
    return replyStatus(reply.bytes, lineDialect);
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
// then sent once more. A supply that does not answer is not asked again.
bool SerialHandler::setAndConfirm(const QString &set, const char *query, ReplyForm form, double value, double tolerance)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        command(set);
        const std::optional<double> readBack = readNumber(query, form, replyWaitMs);
        if (readBack && std::fabs(*readBack - value) <= tolerance)
            return true;
        if (!answering)
            return false;
    }
    return false;
}

bool SerialHandler::SetVoltage(double volts)
{
    if (!(volts >= 0.0 && volts <= WireLimitVolts()))
        return false;
    return setAndConfirm(voltageSetCommand(volts), request::SetVoltage, ReplyForm::Volts, volts, 0.02);
}

bool SerialHandler::SetCurrent(double amps)
{
    if (!(amps >= 0.0 && amps <= WireLimitAmps()))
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
    const Reply reply = askIdentity(answering ? identityWaitMs : silentProbeMs, identityBoundMs);
    return reply.bytes.isEmpty() ? noReplyText() : replyText(reply.bytes);
}

// A unit that does not answer a bare request may be one of the newer units
// that take a request only when it ends in LF; it is asked once more so,
// unless a late answer to the bare request showed a classic unit. An identity
// that did not end in quiet is asked for once more with a longer wait. The
// dialect is the one of a whole identity: LF at its end or not.
bool SerialHandler::Identify()
{
    identifying = true;
    identityAsked = true;
    identifiedAtMs = now();
    identified = false;
    lineDialect = false;
    // Both requests get the full wait, unless the supply is known to be silent.
    const int waitMs = answering ? identityWaitMs : silentProbeMs;
    Reply reply = askIdentity(waitMs, identityBoundMs);
    bool heard = !reply.bytes.isEmpty();
    if (!heard && serialPort->isOpen()) {
        // A late answer to the bare request shows a classic unit. A supply
        // known to be silent is only probed: an answer to the bare request
        // that comes during the LF request ends in no LF, which tells as much.
        if (waitMs == identityWaitMs)
            heard = letLineFallQuiet(settleGapMs());
        settleFirst = false;
        if (!heard) {
            lineDialect = true;
            reply = askIdentity(waitMs, identityBoundMs);
            heard = !reply.bytes.isEmpty();
        }
    }
    // An identity cut off by its bound, or bytes that are none (a late reply
    // of another request), get the question once more, with a longer wait.
    const auto whole = [](const Reply &r) { return r.whole && plausibleIdentity(r.bytes); };
    if (!whole(reply) && heard && serialPort->isOpen()) {
        letLineFallQuiet(settleGapMs());
        settleFirst = false;
        reply = askIdentity(identityRetryWaitMs, identityRetryWaitMs);
    }
    identified = whole(reply);
    // A classic unit found through the LF request answers that request too:
    // its reply is let come and go before the next request.
    if (identified && lineDialect && !reply.bytes.endsWith('\n'))
        settleFirst = true;
    lineDialect = identified && reply.bytes.endsWith('\n');
    unit = modelOf(identified ? reply.bytes : QByteArray());
    paceNext = true;
    identifying = false;
    return identified;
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
    for (int attempt = 0; attempt < 2; ++attempt) {
        command(switchCommand(which, on));
        pause(50);
        const std::optional<unsigned char> status = ReadStatus();
        if (status && ((*status & switchStatusBit(which)) != 0) == on)
            return true;
        if (!answering)
            return false;
    }
    return false;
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
    command(memoryCommand(false, number));
    pause(50);
    return true;
}

bool SerialHandler::GetSetValues(double *volts, double *amps)
{
    const std::optional<double> setVolts = readNumber(request::SetVoltage, ReplyForm::Volts, replyWaitMs);
    if (!setVolts)
        return false;
    const std::optional<double> setAmps = readNumber(request::SetCurrent, ReplyForm::AmpsWithStray, replyWaitMs);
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

double SerialHandler::WireLimitVolts() const
{
    return identified ? unit.ratedVolts : lowestRatedVolts;
}

double SerialHandler::WireLimitAmps() const
{
    return identified ? unit.ratedAmps : lowestRatedAmps;
}
