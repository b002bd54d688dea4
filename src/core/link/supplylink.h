// The supply as a one-shot command, a run, the window's work on the line and
// the instrument server see it: the direct link on the serial port, or the
// program that holds the port, asked through its socket.
// Both give a reading only as the supply's answer to that very request, and
// hold every set against what may be set now before anything leaves.
#pragma once

#include "core/link/commandtext.h"
#include "core/link/setlimits.h"

#include <QString>
#include <QtGlobal>

#include <optional>

struct UnitModel;

// The set voltage and current limit as the supply holds them.
struct SetValues
{
    double volts = 0.0;
    double amps = 0.0;
};

// Why the other end refused a set without passing it on.
enum class SetRefusal {
    None,
    OutOfRange, // above what the owner of the port allows now
    Busy,       // the owner plays or records: a set would fight it
};

class SupplyLink
{
public:
    virtual ~SupplyLink() = default;

    // Learns the unit's model and ratings from its identity; false unless a
    // whole identity came.
    virtual bool Identify() = 0;
    virtual bool Identified() const = 0;
    virtual const UnitModel &Unit() const = 0;
    // The rating the user stated for the unit now on the line, when the
    // family table does not know it; setLimitsNow() weighs it.
    virtual std::optional<StatedRating> StatedRatingNow() const = 0;

    // The identity text as the supply gave it to this request, whole or
    // not; the no-reply text when nothing came.
    virtual QString GetID() = 0;

    virtual std::optional<double> ReadVoltage() = 0;
    virtual std::optional<double> ReadCurrent() = 0;
    virtual std::optional<unsigned char> ReadStatus() = 0;
    // The set voltage and current limit as the supply holds them, each alone,
    // and both together: nothing unless both came.
    virtual std::optional<double> ReadSetVoltage() = 0;
    virtual std::optional<double> ReadSetCurrent() = 0;
    std::optional<SetValues> ReadSetValues()
    {
        const std::optional<double> volts = ReadSetVoltage();
        if (!volts)
            return std::nullopt;
        const std::optional<double> amps = ReadSetCurrent();
        if (!amps)
            return std::nullopt;
        return SetValues{*volts, *amps};
    }
    // False when not confirmed; SupplyAnswering() and LastRefusal() tell why.
    virtual bool SetVoltage(double volts) = 0;
    virtual bool SetCurrent(double amps) = 0;
    virtual bool SwitchConfirmed(SupplySwitch which, bool on) = 0;
    // A switch sent without checking it; the status read after it tells what
    // the supply did.
    virtual void SetSwitch(SupplySwitch which, bool on) = 0;
    void SetOutput(bool on) { SetSwitch(SupplySwitch::Output, on); }
    virtual bool SaveMemory(int number) = 0;
    virtual bool RecallMemory(int number) = 0;
    // A one-shot caller has no next poll: a reading without a proper reply
    // may be asked once more.
    virtual void AskReadingsTwice(bool on) = 0;
    // Waits until a command may go out at once, for schedules that count
    // from a command's own time.
    virtual void AwaitCommandGap() = 0;

    // Whether the supply answered the last exchange that expected a reply.
    virtual bool SupplyAnswering() const = 0;
    // Only the owner of a port refuses a set on its own account; a direct
    // link never does.
    virtual SetRefusal LastRefusal() const { return SetRefusal::None; }

    // Every request that expected a reply since the link was made, and those
    // that got none that was well formed; read from any thread, for the
    // metrics.
    virtual quint64 ExchangesMade() const = 0;
    virtual quint64 ExchangesFailed() const = 0;

    // Whether the way to the supply is open: the port, or the connection to
    // its owner; and opening it again after it went.
    virtual bool LinkOpen() const = 0;
    virtual bool ReopenLink() = 0;
};
