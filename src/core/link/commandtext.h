// The texts of the supply's command set: how a value is written into a set
// command, and how a reply's bytes become text.
#pragma once

class QByteArray;
class QString;

// Port numbers 1..16 name "korad" and "COM2".."COM16"; any other number has no name.
QString portName(int portNumber);

// "VSET1:" with two decimals, at least five characters (3.3 -> "VSET1:03.30").
QString voltageSetCommand(double volts);
// "ISET1:" with three decimals, at least five characters (0.5 -> "ISET1:0.500").
QString currentSetCommand(double amps);

// The bits of the status byte that STATUS? answers.
namespace statusbit {
inline constexpr int ConstantVoltage = 0x01;
inline constexpr int Beep = 0x10;
inline constexpr int OverCurrentProtection = 0x20;
inline constexpr int Output = 0x40;
inline constexpr int OverVoltageProtection = 0x80;
} // namespace statusbit

// Reply bytes as text: UTF-8, up to the first zero byte, without a line end.
QString replyText(const QByteArray &bytes);
