#include "core/remote/linkinstrument.h"

#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/link/switchcheck.h"
#include "core/link/unitmodels.h"

#include <utility>

LinkInstrument::LinkInstrument(SupplyLink &link, QObject *parent)
    : QObject(parent)
    , link(link)
{
    qRegisterMetaType<SupplySwitch>("SupplySwitch");
}

void LinkInstrument::setSetsLocked(std::function<bool()> locked)
{
    this->locked = std::move(locked);
}

void LinkInstrument::setOwnerDrives(std::function<bool()> drives)
{
    this->drives = std::move(drives);
}

bool LinkInstrument::setsLocked()
{
    return locked && locked();
}

double LinkInstrument::voltageLimit()
{
    return setLimitsNow(link).volts;
}

double LinkInstrument::currentLimit()
{
    return setLimitsNow(link).amps;
}

bool LinkInstrument::recallAllowed()
{
    return ::recallAllowed(setLimitsNow(link));
}

// The parser holds the value against the limit before it calls; the link
// holds it against its wire limit once more before a byte goes out.
bool LinkInstrument::setVoltage(double volts)
{
    if (!withinLimit(volts, voltageLimit()) || !link.SetVoltage(volts))
        return false;
    emit voltageSet(volts);
    return true;
}

bool LinkInstrument::setCurrent(double amps)
{
    if (!withinLimit(amps, currentLimit()) || !link.SetCurrent(amps))
        return false;
    emit currentSet(amps);
    return true;
}

bool LinkInstrument::setSwitch(SupplySwitch which, bool on)
{
    if (switchChecked(link, which, on) != SwitchOutcome::Done)
        return false;
    emit switchSet(which, on);
    return true;
}

// The supply confirms neither: a status that comes after it shows that it
// was heard.
bool LinkInstrument::saveMemory(int number)
{
    return link.SaveMemory(number) && readStatus().has_value();
}

bool LinkInstrument::recallMemory(int number)
{
    if (!link.RecallMemory(number) || !readStatus())
        return false;
    emit memoryRecalled(number);
    return true;
}

bool LinkInstrument::reset()
{
    if (!setSwitch(SupplySwitch::Output, false) || !setVoltage(0.0) || !setCurrent(0.0))
        return false;
    emit resetDone();
    return true;
}

bool LinkInstrument::selfTest()
{
    return readStatus().has_value();
}

std::optional<double> LinkInstrument::voltageSetting()
{
    return link.ReadSetVoltage();
}

std::optional<double> LinkInstrument::currentSetting()
{
    return link.ReadSetCurrent();
}

std::optional<double> LinkInstrument::measuredVoltage()
{
    return link.ReadVoltage();
}

std::optional<double> LinkInstrument::measuredCurrent()
{
    return link.ReadCurrent();
}

std::optional<double> LinkInstrument::measuredPower()
{
    const std::optional<double> volts = link.ReadVoltage();
    if (!volts)
        return std::nullopt;
    const std::optional<double> amps = link.ReadCurrent();
    if (!amps)
        return std::nullopt;
    return *volts * *amps;
}

std::optional<unsigned char> LinkInstrument::status()
{
    return readStatus();
}

ScpiConditions::Snapshot LinkInstrument::conditions()
{
    return latest.snapshot();
}

std::optional<unsigned char> LinkInstrument::readStatus()
{
    const std::optional<unsigned char> status = link.ReadStatus();
    latest.record(scpiConditionsOf(status, drives && drives()));
    return status;
}

// An unlisted unit is named by its identity as it came.
std::optional<QString> LinkInstrument::model()
{
    if (!link.Identified())
        return std::nullopt;
    return link.Unit().known() ? link.Unit().name : link.Unit().identity;
}

// The identity is the one the unit gave when it was identified on this port;
// whether it answers is asked now, so that a silent or unplugged supply is
// told as the port itself would tell it, not by what it said before.
std::optional<QString> LinkInstrument::supplyIdentity()
{
    if (!link.Identified() || !readStatus())
        return std::nullopt;
    return link.Unit().identity;
}
