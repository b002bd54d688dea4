#include "core/link/serialhandler.h"

#include <cmath>

namespace {

// How long a request waits for the first byte of its reply. A reading of the
// output voltage keeps its long wait; the others give a slow unit (replies
// that start 120 ms after the request are known) room.
const int voltageWaitMs = 1000;
const int replyWaitMs = 200;
// How long bytes of one reply may keep coming after its first.
const int replyBoundMs = 100;
// The pause after a command that switches, stores or recalls, before the next.
const int commandPauseMs = 50;

} // namespace

SerialHandler::SerialHandler(QObject *parent)
    : QObject(parent)
    , serialPort(new QSerialPort(this)) // a child, so that it moves with the link to the line's thread
    , wire(*serialPort)
    , identity(wire)
{
    wire.exchanged = [this](bool heard) { followUnit(heard); };
    connect(serialPort, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
            SLOT(portFailed(QSerialPort::SerialPortError)));
}

SerialHandler::~SerialHandler()
{
    wire.rememberSession();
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
    // there: a replugged port may hold another.
    const bool wasIdentified = identity.startSession();
    wire.startSession();
    if (wasIdentified)
        emit UnitIdentified();
    return serialPort->isOpen();
}

// When the device vanishes (an unplugged USB adapter) the serial module would
// report errors in a tight loop for as long as the port stays open. Closing it
// makes every later operation give its no-answer result at once; OpenPort opens
// it again once the device is back.
//
// The port's read notice can come late: its event loop saw input that an
// exchange run first in the same pass has read. Its own read then finds
// nothing and reports an error, on a terminal that is still there. Such a
// port stays open, with its notice on again for the next input or hang-up.
void SerialHandler::portFailed(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !serialPort->isOpen())
        return;
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && wire.terminalIdle()) {
        serialPort->clearError();
        // Setting its read buffer's size starts the port reading again.
        serialPort->setReadBufferSize(serialPort->readBufferSize());
        return;
    }
    serialPort->close();
}

void SerialHandler::SendCommand(QString command)
{
    wire.send(command);
}

bool SerialHandler::WaitForReply(int minBytes, int maxWaits, int stepMs)
{
    return wire.waitForReply(minBytes, maxWaits, stepMs);
}

void SerialHandler::followUnit(bool heard)
{
    switch (identity.afterExchange(heard)) {
    case UnitFollowUp::Forget:
        forgetUnit();
        break;
    case UnitFollowUp::AskAgain:
        Identify();
        break;
    case UnitFollowUp::None:
        break;
    }
}

void SerialHandler::forgetUnit()
{
    identity.forget();
    emit UnitIdentified();
}

void SerialHandler::identifyLostUnit()
{
    if (identity.lost() && serialPort->isOpen())
        Identify();
}

bool SerialHandler::Identify()
{
    const bool whole = identity.identify();
    emit UnitIdentified();
    return whole;
}

QString SerialHandler::GetID()
{
    return identity.identityText();
}

template <typename Parse>
auto SerialHandler::readValue(const char *request, ReplyForm form, int waitMs, Parse parse)
{
    decltype(parse(LineReply())) value;
    const auto ask = [&](bool) {
        const LineReply reply = wire.exchange(QString::fromLatin1(request), form, waitMs, replyBoundMs);
        value = reply.early ? std::nullopt : parse(reply);
        return value.has_value();
    };
    if (readingsTwice)
        wire.onceMore(ask, true);
    else
        ask(false);
    return value;
}

std::optional<double> SerialHandler::readNumber(const char *request, ReplyForm form, int waitMs)
{
    return readValue(request, form, waitMs,
                     [form](const LineReply &reply) { return replyNumber(reply.bytes, form, reply.lineDialect); });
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
    return readValue(request::Status, ReplyForm::Status, replyWaitMs,
                     [](const LineReply &reply) { return replyStatus(reply.bytes, reply.lineDialect); });
}

std::optional<double> SerialHandler::ReadSetVoltage()
{
    return readNumber(request::SetVoltage, ReplyForm::Volts, replyWaitMs);
}

std::optional<double> SerialHandler::ReadSetCurrent()
{
    return readNumber(request::SetCurrent, ReplyForm::AmpsWithStray, replyWaitMs);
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
    const bool confirmed = wire.onceMore([&](bool) {
        wire.command(set);
        const std::optional<double> readBack = readNumber(query, form, replyWaitMs);
        return readBack && std::fabs(*readBack - value) <= tolerance;
    });
    readingsTwice = twice;
    return confirmed;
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

void SerialHandler::switchNow(SupplySwitch which, bool on)
{
    wire.command(switchCommand(which, on));
    wire.pause(commandPauseMs);
}

void SerialHandler::SetSwitch(SupplySwitch which, bool on)
{
    switchNow(which, on);
}

bool SerialHandler::SwitchConfirmed(SupplySwitch which, bool on)
{
    const bool twice = readingsTwice;
    readingsTwice = false;
    const bool confirmed = wire.onceMore([&](bool) {
        switchNow(which, on);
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
    wire.command(memoryCommand(true, number));
    wire.pause(commandPauseMs);
    return true;
}

bool SerialHandler::RecallMemory(int number)
{
    if (number < 1 || number > memories)
        return false;
    identifyLostUnit();
    if (!recallAllowed(setLimitsNow(*this)))
        return false;
    wire.command(memoryCommand(false, number));
    wire.pause(commandPauseMs);
    return true;
}

void SerialHandler::AwaitCommandGap()
{
    wire.awaitCommandGap();
}

double SerialHandler::RatedVolts() const
{
    return Unit().ratedVolts;
}

double SerialHandler::RatedAmps() const
{
    return Unit().ratedAmps;
}

void SerialHandler::SetStatedRatings(const StatedRatings &byIdentity)
{
    identity.setStatedRatings(byIdentity);
}

void SerialHandler::StateRatingOfNextUnknown(const StatedRating &rating)
{
    identity.stateRatingOfNextUnknown(rating);
}

std::optional<StatedRating> SerialHandler::StatedRatingNow() const
{
    return identity.statedRatingNow();
}
