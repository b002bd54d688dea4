// The instrument the server's commands drive, on the owner's own link: the
// same checks as the window's knobs before a set is sent, and every reading
// the supply's answer to that very request. The owner hears of each set the
// supply confirmed, so that its knobs and displays follow without sending
// again.
#pragma once

#include "core/link/commandtext.h"
#include "core/remote/scpiinstrument.h"

#include <QMetaType>
#include <QObject>

#include <functional>

// Carried by switchSet, also across threads and into signal spies.
Q_DECLARE_METATYPE(SupplySwitch)

class SupplyLink;

class LinkInstrument : public QObject, public ScpiInstrument
{
    Q_OBJECT

public:
    explicit LinkInstrument(SupplyLink &link, QObject *parent = nullptr);

    // While it returns true (a play or a recording drives the supply), a set
    // from a client is refused before it reaches the line.
    void setSetsLocked(std::function<bool()> locked);
    // Whether a play, a recording or a log drives the supply, asked at each
    // status read for the OPERation register; asked on the thread that reads.
    void setOwnerDrives(std::function<bool()> drives);

    bool setsLocked() override;
    double voltageLimit() override;
    double currentLimit() override;
    bool recallAllowed() override;

    bool setVoltage(double volts) override;
    bool setCurrent(double amps) override;
    bool setSwitch(SupplySwitch which, bool on) override;
    bool saveMemory(int number) override;
    bool recallMemory(int number) override;
    // Output off, checked in the status, then 0 V and 0 A: the state in
    // which nothing on the output is harmed.
    bool reset() override;
    // Passes when the supply answers a status request.
    bool selfTest() override;

    std::optional<double> voltageSetting() override;
    std::optional<double> currentSetting() override;
    std::optional<double> measuredVoltage() override;
    std::optional<double> measuredCurrent() override;
    // A fresh voltage and a fresh current reading, both from the supply.
    std::optional<double> measuredPower() override;
    std::optional<unsigned char> status() override;
    ScpiConditions::Snapshot conditions() override;
    std::optional<QString> model() override;
    std::optional<QString> supplyIdentity() override;

signals:
    void voltageSet(double volts);
    void currentSet(double amps);
    void switchSet(SupplySwitch which, bool on);
    void memoryRecalled(int number);
    void resetDone();

private:
    // Every status this instrument reads, answered or not, is the latest
    // the conditions follow.
    std::optional<unsigned char> readStatus();

    SupplyLink &link;
    std::function<bool()> locked;
    std::function<bool()> drives;
    ScpiConditions latest;
};
