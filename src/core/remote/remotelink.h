// The supply through the program that holds its port: the owner's SCPI
// language, one line at a time over a local socket or TCP, each reply waited
// for within a bound. It gives what the owner gives, and nothing it did not:
// a reading the owner reports as no number is no reading.
#pragma once

#include "core/link/supplylink.h"
#include "core/link/unitmodels.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QIODevice;

class RemoteLink : public SupplyLink
{
public:
    // The owner answers a client between its own exchanges, each of them
    // bounded; a reply later than this is taken for none.
    static constexpr int ReplyWaitMs = 5000;

    // Makes a connection open for reading and writing, or nothing with the
    // reason.
    using Connector = std::function<std::unique_ptr<QIODevice>(QString *error)>;

    explicit RemoteLink(Connector connector, int replyWaitMs = ReplyWaitMs);
    ~RemoteLink() override;

    // False, with ConnectError(), when nothing answers there.
    bool Connect();
    QString ConnectError() const { return connectError; }
    // Why the owner closed the connection, when it said so before closing
    // (it serves as many programs as it takes, or holds another port now);
    // empty otherwise. OwnerBusy: the first of these, with how many.
    QString OwnerClosed() const { return ownerClosed; }
    bool OwnerBusy() const { return ownerServes > 0; }
    int OwnerServes() const { return ownerServes; }

    bool Identify() override;
    bool Identified() const override { return identified; }
    const UnitModel &Unit() const override { return unit; }
    // Through an owner the owner's word holds: the rating it allows for an
    // unlisted unit, as its limits tell.
    std::optional<StatedRating> StatedRatingNow() const override;

    // The identity the owner passes on for the supply it holds; the
    // no-reply text when the owner could not get it, or did not answer.
    QString GetID() override;

    std::optional<double> ReadVoltage() override;
    std::optional<double> ReadCurrent() override;
    std::optional<unsigned char> ReadStatus() override;
    std::optional<double> ReadSetVoltage() override;
    std::optional<double> ReadSetCurrent() override;
    bool SetVoltage(double volts) override;
    bool SetCurrent(double amps) override;
    bool SwitchConfirmed(SupplySwitch which, bool on) override;
    // The owner checks each switch in the status itself; a refusal shows in
    // LastRefusal(), and the status read after it shows what the supply did.
    void SetSwitch(SupplySwitch which, bool on) override;
    bool SaveMemory(int number) override;
    bool RecallMemory(int number) override;
    // The owner paces the line and asks its own readings as it sees fit.
    void AskReadingsTwice(bool) override { }
    void AwaitCommandGap() override { }

    bool SupplyAnswering() const override { return answering; }
    SetRefusal LastRefusal() const override { return refusal; }
    // The requests this link asked the owner, and those the owner left
    // without a response or answered with no number: the supply's exchanges
    // are the owner's to count.
    quint64 ExchangesMade() const override { return exchangesMade; }
    quint64 ExchangesFailed() const override { return exchangesFailed; }

    bool LinkOpen() const override;
    bool ReopenLink() override { return Connect(); }

private:
    // Sends the lines and reads the response of the last, which is a query;
    // nothing when none came in time. The connection is then dropped, so that
    // a late response is never read as the answer to a later query. Each is
    // counted, and so is each that got no answer.
    std::optional<QByteArray> ask(const QList<QByteArray> &lines);
    std::optional<QByteArray> askOnce(const QList<QByteArray> &lines);
    std::optional<double> reading(const QByteArray &query);
    // A set, and the error it left: its queue emptied before, read after.
    bool set(const QByteArray &command);
    bool sendSwitch(SupplySwitch which, bool on);
    void drop();
    // Takes the owner's last word if it is the next line: its reason for
    // closing the connection. True when it was one.
    bool tookClosingWord(const QByteArray &line);

    Connector connector;
    const int replyWaitMs;
    std::unique_ptr<QIODevice> device;
    QString connectError;
    QString ownerClosed;
    int ownerServes = 0;
    UnitModel unit = modelOf(QByteArray());
    std::optional<StatedRating> ownerRating;
    bool identified = false;
    bool answering = true;
    SetRefusal refusal = SetRefusal::None;
    std::atomic<quint64> exchangesMade{0};
    std::atomic<quint64> exchangesFailed{0};
};

// A connection to the owner's local socket, or nothing when no owner
// answers there.
std::unique_ptr<QIODevice> localConnection(const QString &socketPath, int waitMs, QString *error);
// A TCP connection to a server by name or address.
std::unique_ptr<QIODevice> tcpConnection(const QString &host, quint16 port, int waitMs, QString *error);
