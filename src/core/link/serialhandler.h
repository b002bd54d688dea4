// The link to the supply: the serial port, the line settings, and every
// command of the supply's command set. All of it blocks the calling thread
// for a bounded time and reports failure by its result.
#pragma once

#include "core/link/unitmodels.h"

#include <QObject>
#include <QSerialPort>

class SerialHandler : public QObject
{
    Q_OBJECT

public:
    explicit SerialHandler(QObject *parent = nullptr);
    ~SerialHandler() override;

    // Names the port after portNumber (1..16), opens it and sets 9600 8N1
    // without flow control.
    bool OpenPort(char portNumber);
    // Opens a port by its name ("korad", "COM2") or the path of its device
    // ("/dev/ttyACM0"), with the same line settings.
    bool OpenPortNamed(const QString &name);
    void SendCommand(QString command);
    // True when at least minBytes are buffered after at most maxWaits waits of
    // stepMs each; a wait ends early when bytes arrive.
    bool WaitForReply(int minBytes, int maxWaits, int stepMs);

    // Asks for the identity and so learns the unit's model, its ratings and its
    // line dialect; false when the unit answers neither dialect. Until then,
    // and after a failure, the link speaks to a classic 30 V / 5 A unit.
    bool Identify();
    bool Identified() const { return identified; }
    const UnitModel &Unit() const { return unit; }
    bool LineDialect() const { return lineDialect; }
    double RatedVolts() const;
    double RatedAmps() const;

    // Refuse anything outside 0 to the unit's rating, not-a-number included,
    // before a byte is sent.
    bool SetVoltage(double volts);
    double GetVoltage();
    double GetCurrent();
    bool SetCurrent(double amps);
    QString GetID();
    char GetStatus();
    void SetOutput(bool on);
    void SetOverVoltageProtection(bool on);
    void SetOverCurrentProtection(bool on);
    void SetBeep(bool on);
    // The five memories of set values: false, with nothing sent, for a number
    // outside 1..5.
    static constexpr int memories = 5;
    bool SaveMemory(int number);
    bool RecallMemory(int number);
    // The set voltage and current limit as the supply holds them.
    bool GetSetValues(double *volts, double *amps);

    // Whether the supply answered the last exchange that expected a reply.
    // While it does not, each wait for a reply is cut to a short probe, so a
    // silent supply never holds the window for long; the first byte that
    // comes puts the full waits back.
    bool SupplyAnswering() const { return answering; }

    // The port itself, for the tests of the line settings.
    const QSerialPort &port() const { return *serialPort; }

private slots:
    void portFailed(QSerialPort::SerialPortError error);

private:
    bool openNamedPort();
    // Empties the input before a request, so no reply is read from what an
    // earlier one left behind; bytes found there show that the supply speaks.
    void clearInput();
    // WaitForReply with the probe while the supply is silent; updates answering.
    bool awaitReply(int minBytes, int maxWaits, int stepMs);
    QString readReply();
    // The identity's bytes as they came, line end included; empty when none came.
    QByteArray readIdentity();
    void pause(int ms);

    QSerialPort *serialPort;
    bool answering = true;
    bool lineDialect = false;
    bool identified = false;
    UnitModel unit = modelOf(QByteArray());
};
