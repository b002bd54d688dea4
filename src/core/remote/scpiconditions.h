// The supply's state as the SCPI status registers report it: the OPERation
// and QUEStionable condition registers as they stood at the latest status
// the owner read, and which of their bits rose since the owner began. Every
// client of the owner reads the same conditions and latches the rises into
// event registers of its own, so an edge one client's question found is
// not lost to another that asks later.
#pragma once

#include <QMutex>

#include <array>
#include <optional>

namespace scpicondition {
// OPERation.
inline constexpr int ConstantVoltage = 1 << 8; // the output is on and the unit regulates its voltage
inline constexpr int ConstantCurrent = 1 << 10;
inline constexpr int OutputOn = 1 << 11;
inline constexpr int OwnerDrives = 1 << 12; // a play, a recording or a log drives the supply
// QUEStionable.
inline constexpr int Voltage = 1 << 0; // in current regulation: the voltage is not the one set
inline constexpr int NoAnswer = 1 << 9;
} // namespace scpicondition

struct ScpiConditionBits
{
    int operation = 0;
    int questionable = 0;
};

// The conditions of a status byte the supply sent, or of none (the supply
// did not answer): without a status nothing is claimed of the output.
ScpiConditionBits scpiConditionsOf(std::optional<unsigned char> status, bool ownerDrives);

// Safe to share between the thread that reads the supply's status and the
// threads of its clients.
class ScpiConditions
{
public:
    static constexpr int RegisterBits = 16;

    struct Snapshot
    {
        ScpiConditionBits now;
        // Counts the readings; a bit's rise is stamped with the count of the
        // reading that found it, so a client tells the rises it has not seen.
        quint64 readings = 0;
        std::array<quint64, RegisterBits> operationRose{};
        std::array<quint64, RegisterBits> questionableRose{};
    };

    void record(const ScpiConditionBits &now);
    Snapshot snapshot() const;

private:
    mutable QMutex mutex;
    Snapshot state;
};
