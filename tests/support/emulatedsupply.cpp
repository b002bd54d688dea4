/*
 * Drives one supply emulator from a test: plugInAs() gives it a device name, driveLoad() sets its
 * state from outside, and commands() and received() read back what reached it. They share the
 * public emulator member.
 */
#include "support/emulatedsupply.h"

#include "privatedev.h"

EmulatorOptions EmulatedSupply::fastOptions()
{
    EmulatorOptions options;
    options.pacing = false;
    return options;
}

EmulatedSupply::EmulatedSupply(const EmulatorOptions &options)
    : emulator(options)
{ }

bool EmulatedSupply::plugInAs(const QString &portName)
{
    // Outside a private /dev a link would land in the machine's own /dev.
    if (!inPrivateDev() || !emulator.start())
        return false;
    return emulator.linkAs(("/dev/" + portName).toStdString());
}

void EmulatedSupply::driveLoad(double volts, double limitAmps)
{
    // Starts from a fresh state, so a field not set here is passed with its default, whatever a
    // command set before.
    SupplyState state;
    state.setVoltage = volts;
    state.setCurrent = limitAmps;
    state.outputOn = volts > 0.0;
    emulator.setState(state);
}

QStringList EmulatedSupply::commands() const
{
    QStringList list;
    for (const std::string &command : emulator.commands())
        list << QString::fromStdString(command);
    return list;
}

QByteArray EmulatedSupply::received() const
{
    return QByteArray::fromStdString(emulator.receivedBytes());
}
