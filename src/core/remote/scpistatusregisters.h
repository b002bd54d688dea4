// One client's status registers: its enables (*ESE, *SRE and those of the
// OPERation and QUEStionable registers) and the events latched for it. They
// belong to the connection, as its error queue does, so one script's *CLS
// or enables never change what another reads.
#pragma once

#include "core/remote/scpiconditions.h"

namespace statusbyte {
inline constexpr int ErrorAvailable = 1 << 2;
inline constexpr int QuestionableSummary = 1 << 3;
inline constexpr int MessageAvailable = 1 << 4; // never set: an answer leaves as soon as it is made
inline constexpr int EventSummary = 1 << 5;
inline constexpr int MasterSummary = 1 << 6;
inline constexpr int OperationSummary = 1 << 7;
} // namespace statusbyte

class ScpiStatusRegisters
{
public:
    enum class Register { Operation, Questionable };

    // The largest value each enable takes; bits the register does not have
    // (the status byte's summary bit 6, bit 15 of the SCPI registers) are
    // taken and left out, as a driver that enables "all" writes them.
    static constexpr int ByteEnableMax = 255;
    static constexpr int RegisterEnableMax = 65535;

    // Rises before start stay with earlier clients: a client learns of the
    // events from its connection on.
    explicit ScpiStatusRegisters(const ScpiConditions::Snapshot &start);

    // Takes the conditions now and latches each bit that rose since the
    // last snapshot this client followed.
    void follow(const ScpiConditions::Snapshot &now);

    int condition(Register which) const;
    // The latched events, cleared by reading.
    int takeEvent(Register which);
    int enable(Register which) const;
    void setEnable(Register which, int mask);
    int eventStatusEnable() const { return standardEnable; }
    void setEventStatusEnable(int mask);
    int serviceRequestEnable() const { return requestEnable; }
    void setServiceRequestEnable(int mask);

    // *CLS: the latched events go; the enables stay.
    void clearEvents();
    // STAT:PRES: the OPERation and QUEStionable enables back to 0.
    void preset();

    // The status byte from this client's registers, the standard event
    // register given as it stands and whether an error waits in its queue.
    int statusByte(int standardEvents, bool errorWaiting) const;

private:
    struct Latched
    {
        int event = 0;
        int enable = 0;
    };
    Latched &of(Register which) { return which == Register::Operation ? operation : questionable; }
    const Latched &of(Register which) const { return which == Register::Operation ? operation : questionable; }

    ScpiConditions::Snapshot seen;
    Latched operation;
    Latched questionable;
    int standardEnable = 0;
    int requestEnable = 0;
};
