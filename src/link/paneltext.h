// What the Test tab shows: the reading fields and the decoded status byte.
#pragma once

class QString;

// Five characters at least: 3.3 -> " 3.30", 12.5 -> "12.50".
QString readVoltageText(double volts);
// Five characters at least: 0.5 -> "0.500".
QString readCurrentText(double amps);

// Beep, output and mode from the status byte: 0x51 -> "Beep:on Output:on Mode:CV".
QString statusText(char status);
