// The link to the supply: the serial port, the line settings, and every
// command of the supply's command set. All of it blocks the calling thread
// for a bounded time and reports failure by its result.
#pragma once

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

    // Refuse anything outside 0..30 V (0..5 A), not-a-number included, before
    // a byte is sent.
    bool SetVoltage(double volts);
    double GetVoltage();
    double GetCurrent();
    bool SetCurrent(double amps);
    QString GetID();
    char GetStatus();
    void SetOutput(bool on);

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
    void pause(int ms);

    QSerialPort *serialPort;
    bool answering = true;
};
