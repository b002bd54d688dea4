/*
 * Turns a supply status into SCPI condition bits and remembers at which reading each bit last
 * rose. record() compares new bits with the ones held, and snapshot() returns a copy of the whole
 * state; both hold the same mutex, so a copy never mixes two readings.
 */
#include "core/remote/scpiconditions.h"

#include "core/link/commandtext.h"

#include <QMutexLocker>

namespace {

// Only bits going from 0 to 1 are stamped: with before 1 and now 3, rising is 2 and bit 1 gets the
// stamp. A falling bit keeps its old one.
void stampRises(int before, int now, quint64 reading, std::array<quint64, ScpiConditions::RegisterBits> &rose)
{
    const int rising = now & ~before;
    for (int bit = 0; bit < ScpiConditions::RegisterBits; ++bit) {
        if (rising & (1 << bit))
            rose[size_t(bit)] = reading;
    }
}

} // namespace

ScpiConditionBits scpiConditionsOf(std::optional<unsigned char> status, bool ownerDrives)
{
    ScpiConditionBits bits;
    if (ownerDrives)
        bits.operation |= scpicondition::OwnerDrives;
    if (!status) {
        bits.questionable |= scpicondition::NoAnswer;
        return bits;
    }
    if (!(*status & statusbit::Output))
        return bits;
    bits.operation |= scpicondition::OutputOn;
    if (*status & statusbit::ConstantVoltage) {
        bits.operation |= scpicondition::ConstantVoltage;
    } else {
        bits.operation |= scpicondition::ConstantCurrent;
        bits.questionable |= scpicondition::Voltage;
    }
    return bits;
}

void ScpiConditions::record(const ScpiConditionBits &now)
{
    QMutexLocker lock(&mutex);
    // Counted up before stamping, so the first reading is 1 and a stamp of 0 means the bit never
    // rose.
    const quint64 reading = ++state.readings;
    // Both comparisons need the previous conditions, so state.now is replaced last.
    stampRises(state.now.operation, now.operation, reading, state.operationRose);
    stampRises(state.now.questionable, now.questionable, reading, state.questionableRose);
    state.now = now;
}

ScpiConditions::Snapshot ScpiConditions::snapshot() const
{
    QMutexLocker lock(&mutex);
    return state;
}
