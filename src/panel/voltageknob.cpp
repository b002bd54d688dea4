// The voltage knob of the main window: its ranges, its changes and its presets.

#include "core/link/lineworker.h"
#include "core/link/supplylink.h"
#include "core/text/displaytext.h"
#include "panel/knobscale.h"
#include "panel/knobtarget.h"
#include "shell/hmi.h"

#include <QLCDNumber>

namespace {

// A turn shows the voltage as its text, as a preset does.
const KnobTarget voltageTarget{&SetLimits::volts, notSentVoltsText, &SupplyLink::SetVoltage,
                               &Ui::MainWindow::lcdVoltage, voltDisplayText};

} // namespace

void hmi::Config_VoltDial(VoltDialerType mode)
{
    // Stored before the new scale is set, because a clamp can call Dial_VoltChanged, which reads
    // the mode for its text.
    voltDialMode = mode;
    applyKnobRange(voltKnob, lcdVoltKnob, voltRange, mode, line->view().limits.volts);
}

// No KnobSettling is held here, so when connected a clamped value goes out like a turn: from 20 V,
// the knob drops to 5 V and 5 V is sent.
void hmi::Button_Dial_LowVolt()
{
    Config_VoltDial(LowVolt);
}

void hmi::Button_Dial_MidVolt()
{
    Config_VoltDial(MidVolt);
}

void hmi::Button_Dial_HighVolt()
{
    Config_VoltDial(HighVolt);
}

void hmi::Dial_VoltChanged(double position)
{
    lcdVoltKnob->display(voltKnobText(voltDialMode, position));
    // The position is already in volts in every range, so it needs no conversion as the current
    // knob's does.
    knobTurned(voltSend, voltageTarget, position, true);
}

void hmi::presetVoltage(VoltDialerType mode, double volts)
{
    // Volts serves as both knob position and set value, where a 10 mA preset needs 10.0 and 0.01.
    presetKnob(
        voltSend, voltageTarget, voltKnob, [this, mode] { Config_VoltDial(mode); }, volts, volts);
}

void hmi::Button_3Volt()
{
    presetVoltage(LowVolt, 3.3);
}

void hmi::Button_5Volt()
{
    presetVoltage(LowVolt, 5.0);
}

void hmi::Button_12Volt()
{
    presetVoltage(MidVolt, 12.0);
}

void hmi::Button_15Volt()
{
    presetVoltage(HighVolt, 15.0);
}

void hmi::Button_24Volt()
{
    presetVoltage(HighVolt, 24.0);
}
