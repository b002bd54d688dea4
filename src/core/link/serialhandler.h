// The link to the supply: the serial port, the line settings, and every
// command of the supply's command set. All of it blocks the calling thread
// for a bounded time and reports failure by its result.
//
// Every request goes through the line's one exchange (lineexchange.h), and
// who is on the line is learnt by the unit's identity (unitidentity.h). A
// reading is the supply's answer to that very request, or no reading.
#pragma once

#include "core/link/commandtext.h"
#include "core/link/lineexchange.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/link/unitidentity.h"
#include "core/link/unitmodels.h"

#include <QObject>
#include <QSerialPort>

#include <optional>

class SerialHandler : public QObject, public SupplyLink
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
    // Raw access for the line's own tests: the bytes as they stand (the
    // dialect's LF added), and a wait for a count of bytes.
    void SendCommand(QString command);
    // True when at least minBytes are buffered after at most maxWaits waits of
    // stepMs each; a wait ends early when bytes arrive.
    bool WaitForReply(int minBytes, int maxWaits, int stepMs);

    // Asks for the identity and so learns the unit's model, its ratings and its
    // line dialect; false unless a whole identity came. Until then, and after a
    // failure, the link speaks to a classic unit and sends nothing above the
    // lowest ratings of the family. A unit whose identity did not come is
    // asked again at the next exchange it answers. Every call ends with
    // UnitIdentified, whatever it learnt.
    bool Identify() override;
    bool Identified() const override { return identity.identified(); }
    const UnitModel &Unit() const override { return identity.unit(); }
    bool LineDialect() const { return wire.lineDialect(); }
    // What the unit is rated for, as its model says (the cautious 30 V / 3 A
    // while no model is known).
    double RatedVolts() const;
    double RatedAmps() const;
    // The ratings the user stated, each for one exact identity the family
    // table does not know; they replace those given before.
    void SetStatedRatings(const StatedRatings &byIdentity);
    // A rating for the first unlisted identity the link meets from now on,
    // and for that identity alone (the tool's --rating).
    void StateRatingOfNextUnknown(const StatedRating &rating);
    std::optional<StatedRating> StatedRatingNow() const override;

    // The readings: the supply's answer to this very request in its form, or
    // nothing (no answer, a part, another form).
    std::optional<double> ReadVoltage() override;
    std::optional<double> ReadCurrent() override;
    std::optional<unsigned char> ReadStatus() override;
    std::optional<double> ReadSetVoltage() override;
    std::optional<double> ReadSetCurrent() override;

    // Refuse anything outside 0 to what may be set now (setLimitsNow),
    // not-a-number included, before a byte is sent; a unit that fell silent
    // is asked for its identity first. A set the read-back does not confirm
    // is sent once more after the line's gap.
    bool SetVoltage(double volts) override;
    bool SetCurrent(double amps) override;
    // A one-shot caller (the tool) has no next poll: a reading that got no
    // proper reply from a supply that speaks is then asked once more.
    void AskReadingsTwice(bool on) override { readingsTwice = on; }
    // The operations the window names, in their own forms: a reading as a
    // number, 0 where there is none, and the status byte, 0 where there is
    // none. The program's own readers take the optional readings above, which
    // tell no reading from 0. SetOutput and GetID come with SupplyLink.
    double GetVoltage();
    double GetCurrent();
    char GetStatus();
    QString GetID() override;
    void SetSwitch(SupplySwitch which, bool on) override;
    // Switches a function and checks its bit in the status; a switch the
    // status does not show is sent once more. False when not confirmed;
    // SupplyAnswering() then tells a refusal from silence.
    bool SwitchConfirmed(SupplySwitch which, bool on) override;
    // The five memories of set values: false, with nothing sent, for a number
    // outside 1..5, and for a recall while no unit's rating is known.
    static constexpr int memories = 5;
    bool SaveMemory(int number) override;
    bool RecallMemory(int number) override;
    // Waits until a command may go out at once: the line quiet for the gap
    // after the last exchange. For schedules that must count from a command's
    // own time.
    void AwaitCommandGap() override;

    // Whether the supply answered the last exchange that expected a reply,
    // well formed or not. While it does not, each wait for a reply is cut to a
    // short probe, so a silent supply never holds the window for long; the
    // first byte that comes puts the full waits back.
    bool SupplyAnswering() const override { return wire.answering(); }

    // Every request that expected a reply since the link was made, and those
    // that got no well-formed one; read from any thread, for the metrics.
    quint64 ExchangesMade() const override { return wire.made(); }
    quint64 ExchangesFailed() const override { return wire.failed(); }

    // The port, opened again under the name it was last opened by.
    bool LinkOpen() const override { return serialPort->isOpen(); }
    bool ReopenLink() override;

    // The port itself, for the tests of the line settings.
    const QSerialPort &port() const { return *serialPort; }
    // Whether every request waits for the gap, as for a unit that drops
    // requests that follow too closely; learnt on the line or from the last
    // session on the same device.
    bool PacesEveryRequest() const { return wire.pacesEveryRequest(); }

signals:
    // The identity was asked for: the model, ratings and dialect may be new.
    // serve tells its web page; the window reads the line's view instead.
    void UnitIdentified();

private slots:
    void portFailed(QSerialPort::SerialPortError error);

private:
    bool openNamedPort();
    // What an exchange showed of the unit: forgotten when silent, asked again
    // when it speaks.
    void followUnit(bool heard);
    void forgetUnit();
    // Asks for the identity of a unit that fell silent and speaks again.
    void identifyLostUnit();
    // One reading: the reply to this very request, parsed in its form, or
    // nothing; asked twice for a one-shot caller.
    template <typename Parse>
    auto readValue(const char *request, ReplyForm form, int waitMs, Parse parse);
    std::optional<double> readNumber(const char *request, ReplyForm form, int waitMs);
    bool setAndConfirm(const QString &set, const char *query, ReplyForm form, double value, double tolerance);
    // A switch's command and the pause after it.
    void switchNow(SupplySwitch which, bool on);

    QSerialPort *serialPort;
    LineExchange wire;
    UnitIdentity identity;
    bool readingsTwice = false;
};
