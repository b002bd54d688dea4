/*
 * Latches the condition rises one client has not yet followed and folds them into its status byte.
 * follow works from the reading number of the snapshot it last took, so it has to run before
 * takeEvent or statusByte for newer readings to show there. Events then add up until takeEvent or
 * clearEvents drops them, whatever the enables are.
 */
#include "core/remote/scpistatusregisters.h"

namespace {

constexpr int registerBits = 0x7fff;

// With 5 readings seen, a rise at 7 sets the bit and one at 5 does not. Whether the bit is still
// up is not asked.
int risenSince(quint64 seenReadings, const std::array<quint64, ScpiConditions::RegisterBits> &rose)
{
    int bits = 0;
    for (int bit = 0; bit < ScpiConditions::RegisterBits; ++bit) {
        if (rose[size_t(bit)] > seenReadings)
            bits |= 1 << bit;
    }
    return bits;
}

} // namespace

ScpiStatusRegisters::ScpiStatusRegisters(const ScpiConditions::Snapshot &start)
    : seen(start)
{ }

void ScpiStatusRegisters::follow(const ScpiConditions::Snapshot &now)
{
    operation.event |= risenSince(seen.readings, now.operationRose);
    questionable.event |= risenSince(seen.readings, now.questionableRose);
    // Replaced last, since both latches above compare against the old reading number.
    seen = now;
}

int ScpiStatusRegisters::condition(Register which) const
{
    return which == Register::Operation ? seen.now.operation : seen.now.questionable;
}

int ScpiStatusRegisters::takeEvent(Register which)
{
    const int event = of(which).event;
    of(which).event = 0;
    return event;
}

int ScpiStatusRegisters::enable(Register which) const
{
    return of(which).enable;
}

void ScpiStatusRegisters::setEnable(Register which, int mask)
{
    of(which).enable = mask & registerBits;
}

void ScpiStatusRegisters::setEventStatusEnable(int mask)
{
    standardEnable = mask & 0xff;
}

void ScpiStatusRegisters::setServiceRequestEnable(int mask)
{
    // 255 is kept as 191: bit 6 sums up the others and cannot request itself.
    requestEnable = mask & 0xff & ~statusbyte::MasterSummary;
}

void ScpiStatusRegisters::clearEvents()
{
    operation.event = 0;
    questionable.event = 0;
}

void ScpiStatusRegisters::preset()
{
    operation.enable = 0;
    questionable.enable = 0;
}

int ScpiStatusRegisters::statusByte(int standardEvents, bool errorWaiting) const
{
    int byte = 0;
    if (errorWaiting)
        byte |= statusbyte::ErrorAvailable;
    if (questionable.event & questionable.enable)
        byte |= statusbyte::QuestionableSummary;
    if (standardEvents & standardEnable)
        byte |= statusbyte::EventSummary;
    if (operation.event & operation.enable)
        byte |= statusbyte::OperationSummary;
    // Tested once the other summaries are in: a waiting error gives 4, and with 4 enabled the byte
    // becomes 68.
    if (byte & requestEnable)
        byte |= statusbyte::MasterSummary;
    return byte;
}
