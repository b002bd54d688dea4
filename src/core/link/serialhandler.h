// The link to the supply: the serial port, the line settings, and every
// command of the supply's command set. All of it blocks the calling thread
// for a bounded time and reports failure by its result.
//
// Every request goes through one exchange: the line let fall quiet where it
// must be, the input emptied, the request sent, the reply read whole and
// checked for its form. A reading is the supply's answer to that very request,
// or no reading.
#pragma once

#include "core/link/commandtext.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/link/unitmodels.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>

#include <atomic>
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
    bool Identified() const override { return line.identified; }
    const UnitModel &Unit() const override { return unit; }
    bool LineDialect() const { return line.lineDialect; }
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
    // The set voltage and current limit as the supply holds them, each alone.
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
    // The readings as numbers, 0 where there is none.
    double GetVoltage();
    double GetCurrent();
    QString GetID() override;
    char GetStatus();
    void SetOutput(bool on) override;
    void SetOverVoltageProtection(bool on) override;
    void SetOverCurrentProtection(bool on) override;
    void SetBeep(bool on) override;
    // Switches a function and checks its bit in the status; a switch the
    // status does not show is sent once more. False when not confirmed;
    // SupplyAnswering() then tells a refusal from silence.
    bool SwitchConfirmed(SupplySwitch which, bool on) override;
    // The five memories of set values: false, with nothing sent, for a number
    // outside 1..5, and for a recall while no unit's rating is known.
    static constexpr int memories = 5;
    bool SaveMemory(int number) override;
    bool RecallMemory(int number) override;
    // The set voltage and current limit as the supply holds them.
    bool GetSetValues(double *volts, double *amps) override;
    // Waits until a command may go out at once: the line quiet for the gap
    // after the last exchange. For schedules that must count from a command's
    // own time.
    void AwaitCommandGap() override;

    // Whether the supply answered the last exchange that expected a reply,
    // well formed or not. While it does not, each wait for a reply is cut to a
    // short probe, so a silent supply never holds the window for long; the
    // first byte that comes puts the full waits back.
    bool SupplyAnswering() const override { return line.answering; }

    // Every request that expected a reply since the link was made, and those
    // that got no well-formed one; read from any thread, for the metrics.
    quint64 ExchangesMade() const override { return exchangesMade; }
    quint64 ExchangesFailed() const override { return exchangesFailed; }

    // The port, opened again under the name it was last opened by.
    bool LinkOpen() const override { return serialPort->isOpen(); }
    bool ReopenLink() override;

    // The port itself, for the tests of the line settings.
    const QSerialPort &port() const { return *serialPort; }
    // Whether every request waits for the gap, as for a unit that drops
    // requests that follow too closely; learnt on the line or from the last
    // session on the same device.
    bool PacesEveryRequest() const { return line.paceEveryRequest; }

signals:
    // The identity was asked for: the model, ratings and dialect may be new.
    // serve tells its web page; the window reads the line's view instead.
    void UnitIdentified();

private slots:
    void portFailed(QSerialPort::SerialPortError error);

private:
    struct Reply
    {
        QByteArray bytes; // as they came, line end included
        ReplyForm form = ReplyForm::Text;
        bool whole = false;       // ended at its full length or in quiet
        bool early = false;       // bytes came before the request could have been heard
        bool lineDialect = false; // the dialect the request was asked in
        int latencyMs = -1;       // from the request to the first byte
        qint64 firstAtMs = -1;    // when the first byte came
    };

    // What the link knows of the line and the unit on it. It belongs to one
    // session on one port: an open starts it afresh, so that nothing learnt of
    // an earlier unit is kept by mistake.
    struct LineState
    {
        bool answering = true;
        bool lineDialect = false;
        bool identified = false;
        bool identityAsked = false;
        bool identifying = false;
        qint64 identifiedAtMs = 0;           // when the identity was last asked for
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
        bool unitLost = false;         // the unit fell silent: its identity is asked before the next set
    };

    bool openNamedPort();
    // The one exchange: lets the line fall quiet where it must, empties the
    // input, sends, and reads the reply whole: its first byte within waitMs
    // (a probe while the supply is silent, unless fullWait), the rest until
    // the line is quiet or the reply is at its length, within boundMs.
    Reply exchange(const QString &request, ReplyForm form, int waitMs, int boundMs, bool fullWait = false);
    Reply exchangeOnce(const QString &request, ReplyForm form, int waitMs, int boundMs, bool fullWait);
    // A command without reply, paced.
    void command(const QString &text);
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
    void send(const QString &text);
    Reply readReply(ReplyForm form, int firstByteMs, int boundMs);
    void finishExchange(const Reply &reply, bool wellFormed, bool paced);
    // The one rule for a second try: a try that failed is made once more
    // only while the supply speaks and the port is open.
    template <typename Attempt>
    bool onceMore(Attempt attempt, bool afterSilence = false);
    std::optional<double> readNumber(const char *request, ReplyForm form, int waitMs);
    bool setAndConfirm(const QString &set, const char *query, ReplyForm form, double value, double tolerance);
    Reply askIdentity(int firstByteMs, int boundMs);
    // A unit silent for a second of requests may be switched off, or another
    // unit now: nothing learnt of it holds until its identity comes again.
    void forgetUnit();
    // Asks for the identity of a unit that fell silent and speaks again.
    void identifyLostUnit();
    bool askIdentityIn(bool dialect, int waitMs);
    void pause(int ms);
    qint64 now() const { return lineClock.elapsed(); }
    std::atomic<quint64> exchangesMade{0};
    std::atomic<quint64> exchangesFailed{0};
    // What the next session on this device should know of the line: when the
    // last command left it and whether the unit wants its gaps.
    QString lineMemoryPath() const;
    void recallLine();
    void rememberLine() const;

    QSerialPort *serialPort;
    QElapsedTimer lineClock;
    LineState line;
    UnitModel unit = modelOf(QByteArray());
    StatedRatings statedRatings;
    std::optional<StatedRating> nextUnknownRating;
    // The quiet that ends an identity: longer when it is asked once more.
    int identityQuietMs;
    bool readingsTwice = false;
    qint64 lastWriteUs = 0; // when the last bytes were written, and how many
    int lastWriteBytes = 0;
};
