// voltiqon-cli set-voltage, set-current, output, ovp, ocp, beep, save and
// recall: each argument checked before the port is opened, each set checked
// in the supply's answer.
#pragma once

class SupplyLink;
enum class SupplySwitch;

namespace cli {

struct Call;

// Checks before the port is opened: Done, or the usage error told.
int numberFromZero(Call &call);
int onOrOff(Call &call);
int memoryNumber(Call &call);

// set-voltage (voltage true) and set-current.
int setValue(Call &call, bool voltage);
int switchFunction(Call &call, SupplySwitch which, const char *what);
int memory(Call &call, bool (SupplyLink::*command)(int), bool save);

} // namespace cli
