#include "core/link/serialhandler.h"

#include "core/link/commandtext.h"
#include "core/link/unitmodels.h"
#include "core/shell/numbertext.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace {

// How long a supply that did not answer its last request gets to start an
// answer: the longest reading's wire time (6 bytes out, 5 back, 11.5 ms at
// 9600 baud) with room for the supply's own reaction.
const int silentProbeMs = 25;

// The quiet time that ends a reply of open length (the identity): about ten
// byte times at 9600 baud.
const int replyGapMs = 10;

} // namespace

SerialHandler::SerialHandler(QObject *parent)
    : QObject(parent)
    , serialPort(new QSerialPort)
{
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
    answering = true;
    return true;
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
    if (!serialPort->isOpen())
        return;
    QByteArray bytes = command.toLocal8Bit();
    if (lineDialect)
        bytes += '\n';
    serialPort->write(bytes);
    serialPort->flush();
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

void SerialHandler::clearInput()
{
    if (!serialPort->isOpen())
        return;
    // Takes in what the terminal holds; a late reply is still an answer. The
    // look may also find the device gone, which closes the port.
    serialPort->waitForReadyRead(0);
    if (!serialPort->isOpen())
        return;
    if (serialPort->bytesAvailable() > 0)
        answering = true;
    serialPort->clear(QSerialPort::Input);
}

bool SerialHandler::awaitReply(int minBytes, int maxWaits, int stepMs)
{
    if (!answering) {
        QElapsedTimer clock;
        clock.start();
        while (serialPort->isOpen() && serialPort->bytesAvailable() == 0 && clock.elapsed() < silentProbeMs)
            serialPort->waitForReadyRead(static_cast<int>(silentProbeMs - clock.elapsed()));
        if (!serialPort->isOpen() || serialPort->bytesAvailable() == 0)
            return false;
    }
    // In the line dialect every reply ends in LF, which the wait takes in too.
    const bool complete = WaitForReply(lineDialect ? minBytes + 1 : minBytes, maxWaits, stepMs);
    answering = serialPort->isOpen() && serialPort->bytesAvailable() > 0;
    return complete;
}

QString SerialHandler::readReply()
{
    return serialPort->isOpen() ? replyText(serialPort->readAll()) : QString();
}

void SerialHandler::pause(int ms)
{
    if (serialPort->isOpen())
        QThread::msleep(static_cast<unsigned long>(ms));
}

bool SerialHandler::SetVoltage(double volts)
{
    if (!(volts >= 0.0 && volts <= RatedVolts()))
        return false;
    SendCommand(voltageSetCommand(volts));
    pause(50);
    clearInput();
    SendCommand(QStringLiteral("VSET1?"));
    const bool answered = awaitReply(5, 20, 5);
    const QString reply = readReply();
    return answered && std::fabs(parseDecimal(reply) - volts) <= 0.02;
}

double SerialHandler::GetVoltage()
{
    clearInput();
    SendCommand(QStringLiteral("VOUT1?"));
    const bool answered = awaitReply(5, 20, 50);
    const QString reply = readReply();
    return answered ? parseDecimal(reply) : 0.0;
}

double SerialHandler::GetCurrent()
{
    clearInput();
    SendCommand(QStringLiteral("IOUT1?"));
    const bool answered = awaitReply(5, 20, 5);
    const QString reply = readReply();
    return answered ? parseDecimal(reply) : 0.0;
}

bool SerialHandler::SetCurrent(double amps)
{
    if (!(amps >= 0.0 && amps <= RatedAmps()))
        return false;
    SendCommand(currentSetCommand(amps));
    pause(50);
    // Gives a speaking supply up to 50 ms more; whatever came is then discarded.
    if (answering)
        WaitForReply(5, 10, 5);
    clearInput();
    SendCommand(QStringLiteral("ISET1?"));
    const bool answered = awaitReply(5, 20, 5);
    const QString reply = readReply();
    return answered && std::fabs(parseDecimal(reply) - amps) <= 0.002;
}

// Older firmware answers with sixteen characters, current firmware with up to
// 32 ("RND 320-KD3005P V4.2 SN:59834414"): the reply ends when the line falls
// quiet, within the same bound. A short identity is still the identity, and
// "Error" means nothing came at all.
QString SerialHandler::GetID()
{
    const QByteArray identity = readIdentity();
    return identity.isEmpty() ? QStringLiteral("Error") : replyText(identity);
}

QByteArray SerialHandler::readIdentity()
{
    const int boundMs = 30 * 5;
    QElapsedTimer clock;
    clock.start();
    clearInput();
    SendCommand(QStringLiteral("*IDN?"));
    if (awaitReply(17, 30, 5)) {
        while (serialPort->isOpen() && clock.elapsed() < boundMs
               && serialPort->waitForReadyRead(static_cast<int>(qMin<qint64>(replyGapMs, boundMs - clock.elapsed())))) {
        }
    }
    return serialPort->isOpen() ? serialPort->readAll() : QByteArray();
}

// A unit that does not answer a bare request may be one of the newer units
// that take a request only when it ends in LF; it is asked once more so.
bool SerialHandler::Identify()
{
    lineDialect = false;
    QByteArray identity = readIdentity();
    if (identity.isEmpty() && serialPort->isOpen()) {
        lineDialect = true;
        identity = readIdentity();
    }
    identified = !identity.isEmpty();
    if (!identified)
        lineDialect = false;
    unit = modelOf(identity);
    return identified;
}

char SerialHandler::GetStatus()
{
    clearInput();
    SendCommand(QStringLiteral("STATUS?"));
    awaitReply(1, 30, 5);
    char status = 0;
    if (serialPort->isOpen() && serialPort->read(&status, 1) != 1)
        status = 0;
    return status;
}

void SerialHandler::SetOutput(bool on)
{
    SendCommand(on ? QStringLiteral("OUT1") : QStringLiteral("OUT0"));
    pause(50);
}

void SerialHandler::SetOverVoltageProtection(bool on)
{
    SendCommand(on ? QStringLiteral("OVP1") : QStringLiteral("OVP0"));
    pause(50);
}

void SerialHandler::SetOverCurrentProtection(bool on)
{
    SendCommand(on ? QStringLiteral("OCP1") : QStringLiteral("OCP0"));
    pause(50);
}

void SerialHandler::SetBeep(bool on)
{
    SendCommand(on ? QStringLiteral("BEEP1") : QStringLiteral("BEEP0"));
    pause(50);
}

bool SerialHandler::SaveMemory(int number)
{
    if (number < 1 || number > memories)
        return false;
    SendCommand(QStringLiteral("SAV%1").arg(number));
    pause(50);
    return true;
}

bool SerialHandler::RecallMemory(int number)
{
    if (number < 1 || number > memories)
        return false;
    SendCommand(QStringLiteral("RCL%1").arg(number));
    pause(50);
    return true;
}

bool SerialHandler::GetSetValues(double *volts, double *amps)
{
    clearInput();
    SendCommand(QStringLiteral("VSET1?"));
    if (!awaitReply(5, 20, 5))
        return false;
    *volts = parseDecimal(readReply());
    clearInput();
    SendCommand(QStringLiteral("ISET1?"));
    if (!awaitReply(5, 20, 5))
        return false;
    *amps = parseDecimal(readReply());
    return true;
}

double SerialHandler::RatedVolts() const
{
    return unit.ratedVolts;
}

double SerialHandler::RatedAmps() const
{
    return unit.ratedAmps;
}
