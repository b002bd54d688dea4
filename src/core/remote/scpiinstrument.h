// What the instrument server's commands drive: the supply as the owner of the
// line offers it to a client. Every call that reaches the supply says whether
// the supply answered; a reading is the supply's answer or nothing.
#pragma once

#include "core/link/commandtext.h"
#include "core/remote/scpiconditions.h"

#include <QString>

#include <optional>

class ScpiInstrument
{
public:
    virtual ~ScpiInstrument() = default;

    // Questions the checks ask before a set reaches the line; they do not
    // talk to the supply.
    // True while a set from a client would fight the owner (a play runs).
    virtual bool setsLocked() = 0;
    // The highest value that may be set now (the unit's rating, or a lower
    // limit the owner keeps).
    virtual double voltageLimit() = 0;
    virtual double currentLimit() = 0;
    // Whether a memory may be recalled now (the unit's rating is known).
    virtual bool recallAllowed() = 0;

    // False: the supply did not answer.
    virtual bool setVoltage(double volts) = 0;
    virtual bool setCurrent(double amps) = 0;
    virtual bool setSwitch(SupplySwitch which, bool on) = 0;
    virtual bool saveMemory(int number) = 0;
    virtual bool recallMemory(int number) = 0;
    virtual bool reset() = 0;
    virtual bool selfTest() = 0;

    // Nothing: the supply gave no reading.
    virtual std::optional<double> voltageSetting() = 0;
    virtual std::optional<double> currentSetting() = 0;
    virtual std::optional<double> measuredVoltage() = 0;
    virtual std::optional<double> measuredCurrent() = 0;
    virtual std::optional<double> measuredPower() = 0;
    // Each status read, and each that got no answer, becomes the conditions
    // every client's status registers follow.
    virtual std::optional<unsigned char> status() = 0;
    // The conditions as the latest status read left them; asks nothing of
    // the supply.
    virtual ScpiConditions::Snapshot conditions() = 0;
    // The model's name as the supply tells it, or nothing when it did not.
    virtual std::optional<QString> model() = 0;
    // The supply's own identity text, as it told it, or nothing when it did
    // not: what a client needs to know the unit as the owner knows it.
    virtual std::optional<QString> supplyIdentity() = 0;
};
