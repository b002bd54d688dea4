#include "core/remote/remotelink.h"

#include "core/remote/closingline.h"
#include "core/remote/scpierrorqueue.h"
#include "core/remote/scpitext.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTcpSocket>

namespace {

// The SCPI header of each of the supply's functions.
QByteArray switchHeader(SupplySwitch which)
{
    switch (which) {
    case SupplySwitch::Output:
        return "OUTP";
    case SupplySwitch::OverVoltageProtection:
        return "VOLT:PROT:STAT";
    case SupplySwitch::OverCurrentProtection:
        return "CURR:PROT:STAT";
    case SupplySwitch::Beep:
        return "SYST:BEEP:STAT";
    }
    return QByteArray();
}

// Six decimals: the owner rounds to the wire's form as the link does, so the
// value is sent as the user gave it.
QByteArray valueText(double value)
{
    return QByteArray::number(value, 'f', 6);
}

// The owner answers a query it could not get from the supply with the value
// that stands for no number; any other response came from a supply that
// answered, even when it is no reading.
bool answered(const std::optional<QByteArray> &response)
{
    return response && *response != scpiNotANumber();
}

} // namespace

RemoteLink::RemoteLink(Connector connector, int replyWaitMs)
    : connector(std::move(connector))
    , replyWaitMs(replyWaitMs)
{ }

RemoteLink::~RemoteLink() = default;

bool RemoteLink::Connect()
{
    drop();
    connectError.clear();
    ownerClosed.clear();
    ownerServes = 0;
    device = connector(&connectError);
    return device != nullptr;
}

bool RemoteLink::LinkOpen() const
{
    return device && device->isOpen();
}

void RemoteLink::drop()
{
    if (device)
        device->close();
    device.reset();
}

std::optional<QByteArray> RemoteLink::ask(const QList<QByteArray> &lines)
{
    ++exchangesMade;
    const std::optional<QByteArray> response = askOnce(lines);
    if (!answered(response))
        ++exchangesFailed;
    return response;
}

std::optional<QByteArray> RemoteLink::askOnce(const QList<QByteArray> &lines)
{
    if (!LinkOpen())
        return std::nullopt;
    // An owner that refuses the connection says why at once and closes it,
    // maybe before the request goes: a write then finds the socket gone, and
    // what came would go with it. The word is taken first.
    device->waitForReadyRead(0);
    if (device->canReadLine()) {
        const QByteArray waiting = device->peek(device->bytesAvailable());
        if (tookClosingWord(waiting.left(waiting.indexOf('\n') + 1))) {
            drop();
            return std::nullopt;
        }
    }
    QDeadlineTimer deadline(replyWaitMs);
    for (const QByteArray &line : lines)
        device->write(line + '\n');
    while (device->bytesToWrite() > 0) {
        if (!device->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            // An owner that refuses the connection may have said why and
            // closed before the request could go: its word is read first.
            if (device->canReadLine())
                tookClosingWord(device->readLine());
            drop();
            return std::nullopt;
        }
    }
    while (!device->canReadLine()) {
        if (deadline.hasExpired() || !device->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            drop();
            return std::nullopt;
        }
    }
    QByteArray line = device->readLine();
    // The owner's last word before it closes is no answer to the request.
    if (tookClosingWord(line)) {
        drop();
        return std::nullopt;
    }
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool RemoteLink::tookClosingWord(const QByteArray &line)
{
    QByteArray text = line;
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    const std::optional<OwnerClosing> closing = ownerClosingOf(text);
    if (!closing)
        return false;
    ownerClosed = closing->why;
    ownerServes = closing->busy ? qMax(1, closing->most) : 0;
    return true;
}

std::optional<double> RemoteLink::reading(const QByteArray &query)
{
    const std::optional<QByteArray> response = ask({query});
    answering = answered(response);
    return response ? scpiNumberOf(*response) : std::nullopt;
}

bool RemoteLink::set(const QByteArray &command)
{
    refusal = SetRefusal::None;
    const std::optional<QByteArray> entry = ask({"*CLS", command, "SYST:ERR?"});
    const std::optional<int> code = entry ? scpiErrorCodeOf(*entry) : std::nullopt;
    if (!code) {
        answering = false;
        return false;
    }
    // The owner says the same for a supply that did not answer and for a set
    // the supply did not confirm; whether a status comes tells them apart,
    // as the direct link's own state does after its read-back.
    if (*code == scpierror::HardwareError) {
        ReadStatus();
        return false;
    }
    answering = true;
    if (*code == scpierror::SettingsConflict)
        refusal = SetRefusal::Busy;
    else if (*code == scpierror::DataOutOfRange)
        refusal = SetRefusal::OutOfRange;
    return *code == scpierror::NoError;
}

bool RemoteLink::sendSwitch(SupplySwitch which, bool on)
{
    return set(switchHeader(which) + (on ? " ON" : " OFF"));
}

bool RemoteLink::Identify()
{
    const std::optional<QByteArray> response = ask({"SYST:SUPP:IDEN?"});
    const std::optional<QByteArray> text = response ? scpiStringOf(*response) : std::nullopt;
    // The owner answers a string it could not get from the supply with the
    // empty string.
    answering = answered(response) && !(text && text->isEmpty());
    identified = text && wholeIdentity(*text);
    unit = modelOf(identified ? *text : QByteArray());
    ownerRating.reset();
    if (identified && !unit.known()) {
        // The owner allows more than the cautious cap only for a rating its
        // user stated for this unit.
        const std::optional<QByteArray> volts = ask({"VOLT? MAX"});
        const std::optional<QByteArray> amps = volts ? ask({"CURR? MAX"}) : std::nullopt;
        const std::optional<double> mostVolts = volts ? scpiNumberOf(*volts) : std::nullopt;
        const std::optional<double> mostAmps = amps ? scpiNumberOf(*amps) : std::nullopt;
        if (mostVolts && mostAmps && (*mostVolts != cautiousVolts || *mostAmps != cautiousAmps))
            ownerRating = StatedRating{*mostVolts, *mostAmps};
    }
    return identified;
}

QString RemoteLink::GetID()
{
    const std::optional<QByteArray> response = ask({"SYST:SUPP:IDEN?"});
    const std::optional<QByteArray> text = response ? scpiStringOf(*response) : std::nullopt;
    answering = answered(response) && !(text && text->isEmpty());
    return text && !text->isEmpty() ? replyText(*text) : noReplyText();
}

std::optional<StatedRating> RemoteLink::StatedRatingNow() const
{
    return ownerRating;
}

std::optional<double> RemoteLink::ReadVoltage()
{
    return reading("MEAS:VOLT?");
}

std::optional<double> RemoteLink::ReadCurrent()
{
    return reading("MEAS:CURR?");
}

std::optional<unsigned char> RemoteLink::ReadStatus()
{
    const std::optional<double> value = reading("STATUS?");
    if (!value || *value < 0.0 || *value > 255.0 || *value != int(*value))
        return std::nullopt;
    return static_cast<unsigned char>(*value);
}

std::optional<double> RemoteLink::ReadSetVoltage()
{
    return reading("VOLT?");
}

std::optional<double> RemoteLink::ReadSetCurrent()
{
    return reading("CURR?");
}

bool RemoteLink::SetVoltage(double volts)
{
    refusal = SetRefusal::None;
    if (!withinLimit(volts, setLimitsNow(*this).volts))
        return false;
    return set("VOLT " + valueText(volts));
}

bool RemoteLink::SetCurrent(double amps)
{
    refusal = SetRefusal::None;
    if (!withinLimit(amps, setLimitsNow(*this).amps))
        return false;
    return set("CURR " + valueText(amps));
}

bool RemoteLink::SwitchConfirmed(SupplySwitch which, bool on)
{
    if (!sendSwitch(which, on))
        return false;
    const std::optional<unsigned char> status = ReadStatus();
    return status && ((*status & switchStatusBit(which)) != 0) == on;
}

void RemoteLink::SetSwitch(SupplySwitch which, bool on)
{
    sendSwitch(which, on);
}

bool RemoteLink::SaveMemory(int number)
{
    return set("*SAV " + QByteArray::number(number));
}

bool RemoteLink::RecallMemory(int number)
{
    return set("*RCL " + QByteArray::number(number));
}

std::unique_ptr<QIODevice> localConnection(const QString &socketPath, int waitMs, QString *error)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(socketPath);
    if (socket->waitForConnected(waitMs))
        return socket;
    *error = socket->errorString();
    return nullptr;
}

std::unique_ptr<QIODevice> tcpConnection(const QString &host, quint16 port, int waitMs, QString *error)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, port);
    if (socket->waitForConnected(waitMs))
        return socket;
    *error = socket->errorString();
    return nullptr;
}
