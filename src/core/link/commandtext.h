// The texts of the supply's command set: the requests and commands as they go
// on the wire, how a value is written into a set command, and the forms of the
// replies: which bytes are a reply whole, and which are no reading.
#pragma once

#include <QByteArray>

#include <optional>

class QString;

// Port numbers 1..16 name "korad" and "COM2".."COM16"; any other number has no name.
QString portName(int portNumber);

// The requests; the line dialect ends each of them, and each command, with LF.
namespace request {
inline constexpr char Identity[] = "*IDN?";
inline constexpr char Status[] = "STATUS?";
inline constexpr char Voltage[] = "VOUT1?";
inline constexpr char Current[] = "IOUT1?";
inline constexpr char SetVoltage[] = "VSET1?";
inline constexpr char SetCurrent[] = "ISET1?";
} // namespace request

// "VSET1:" with two decimals, at least five characters (3.3 -> "VSET1:03.30").
QString voltageSetCommand(double volts);
// "ISET1:" with three decimals, at least five characters (0.5 -> "ISET1:0.500").
QString currentSetCommand(double amps);

// The supply's functions that switch on and off, and their commands ("OUT1",
// "OVP0", "OCP1", "BEEP0").
enum class SupplySwitch { Output, OverVoltageProtection, OverCurrentProtection, Beep };
QString switchCommand(SupplySwitch which, bool on);
// The bit of the status byte that shows the function.
int switchStatusBit(SupplySwitch which);

// "SAV3" and "RCL3".
QString memoryCommand(bool save, int number);

// The bits of the status byte that STATUS? answers.
namespace statusbit {
inline constexpr int ConstantVoltage = 0x01;
inline constexpr int Beep = 0x10;
inline constexpr int OverCurrentProtection = 0x20;
inline constexpr int Output = 0x40;
inline constexpr int OverVoltageProtection = 0x80;
} // namespace statusbit

// What a request's reply looks like: volts "dd.dd", amperes "d.ddd" (a
// leading digit may be missing in either), amperes that some units follow
// with a stray byte 0x01 or 0xBC (the ISET1? reply), the status byte, or a
// text of open length (the identity). The line dialect ends each with LF.
enum class ReplyForm { Volts, Amps, AmpsWithStray, Status, Text };

// True when the bytes are a reply of the form at its full length, so that
// nothing more can belong to it: five characters of a number, one status
// byte, or the dialect's LF. A shorter reply ends when the line falls quiet.
bool replyAtFullLength(const QByteArray &bytes, ReplyForm form, bool lineDialect);

// Whether a reply of one form could pass for one of the other: volts for
// volts, amperes for amperes with or without the stray byte.
bool numbersAlike(ReplyForm a, ReplyForm b);

// True when the bytes begin a number reply of the form but have not reached
// its length yet: a reply cut by a pause inside it, whose rest is coming. A
// number with a missing leading digit is at its length.
bool replyShortOfLength(const QByteArray &bytes, ReplyForm form, bool lineDialect);

// The bytes that must still come before a number reply begun by the bytes
// is at its full length: its missing digits, its point, its decimals, the
// dialect's LF. A reply without its leading zero is whole a byte sooner, and
// a classic one ends only in the quiet after it anyway. 0 when it may be
// whole now, for other forms, and for bytes that begin no number. A reader
// may let that many bytes' wire time pass without looking.
int replyBytesStillDue(const QByteArray &bytes, ReplyForm form, bool lineDialect);

// The number of a reply of the form, or nothing when the bytes have any other
// form: another request's reply, two replies run together, "?#.##", a part.
std::optional<double> replyNumber(const QByteArray &bytes, ReplyForm form, bool lineDialect);
// The status byte, or nothing unless the reply is exactly one byte (and LF).
std::optional<unsigned char> replyStatus(const QByteArray &bytes, bool lineDialect);

// Reply bytes as text: UTF-8, up to the first zero byte, without a line end.
QString replyText(const QByteArray &bytes);
// "Error": what stands for a text reply (the identity, the status on the
// Test tab) that did not come.
QString noReplyText();
