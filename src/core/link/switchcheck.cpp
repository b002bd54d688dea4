/*
 * Settles an unconfirmed switch by one more status read, made only while the supply answers and
 * the link is open.
 */
#include "core/link/switchcheck.h"

#include "core/link/supplylink.h"

SwitchOutcome switchChecked(SupplyLink &link, SupplySwitch which, bool on)
{
    if (link.SwitchConfirmed(which, on))
        return SwitchOutcome::Done;
    if (!link.SupplyAnswering() || !link.LinkOpen())
        return SwitchOutcome::NoAnswer;
    const std::optional<unsigned char> status = link.ReadStatus();
    if (!status)
        return SwitchOutcome::NoAnswer;
    // Asked for off, a clear bit gives false == false: Done.
    return ((*status & switchStatusBit(which)) != 0) == on ? SwitchOutcome::Done : SwitchOutcome::Refused;
}
