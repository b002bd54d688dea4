// The settings keys and the rules that turn a stored text back into a value:
// what counts as in range and what replaces a value that is not.
#pragma once

#include "core/link/setlimits.h"
#include "core/settings/choices.h"

#include <QString>

#include <iterator>

namespace setting {

// A whole number that falls back to one fixed value on either side of its range.
struct Whole
{
    const char *key;
    int low;
    int high;
    int fallback;
};

// A decimal number that falls back to one fixed value on either side of its range.
struct Decimal
{
    const char *key;
    double low;
    double high;
    double fallback;
};

// A combo box item number, clamped to the nearer end of 1..count.
struct Choice
{
    const char *key;
    int count;
};

// The highest rating of the family (its 60 V units). Stored voltages are
// restored up to it whatever unit comes next, so a sequence made for a 60 V
// unit survives a start; the player and ReadData still stop at the connected
// unit's rating.
inline constexpr double HighestRatedVolts = MostStatedVolts;
// The same for the current.
inline constexpr double HighestRatedAmps = MostStatedAmps;

// One of the logger's stop conditions: its flag, stored as "true" or "false",
// and its value, stored as a number of its kind, up to the highest ratings of
// the family for volts and amperes (the stop conditions' table of their
// values holds the bounds). A damaged flag or value leaves the condition off,
// and a damaged value shows the fallback.
struct StopCondition
{
    const char *key;
    const char *valueKey;
    double fallback;
};

// The time of "Current below"; a damaged one leaves that condition off.
struct StopTime
{
    const char *key;
    double fallback;
};

inline constexpr Whole Comport{"Comport", 1, 16, 1};
// A port chosen from the ports the machine has, by the path Connect opens;
// empty while a port number is the choice. Beside the number, so that a file
// without it reads as before.
inline constexpr char PortPath[] = "PortPath";
inline constexpr Whole PlayerStartLine{"Player_StartLine", 1, 100, 1};
inline constexpr Whole PlayerEndLine{"Player_EndLine", 1, 100, 100};
inline constexpr Decimal FuncMinVolt{"Player_FuncMinVolt", 0.0, HighestRatedVolts, 0.0};
inline constexpr Decimal FuncMaxVolt{"Player_FuncMaxVolt", 0.0, HighestRatedVolts, 30.0};
inline constexpr Whole FuncStart{"Player_FuncStart", 1, 100, 1};
inline constexpr Whole FuncEnd{"Player_FuncEnd", 1, 100, 100};
inline constexpr Choice PlayerTime{"PlayerTime", static_cast<int>(std::size(timeChoices))};
inline constexpr Choice ReaderMaxCurrent{"ReaderMaxCurrent", static_cast<int>(std::size(maxCurrentChoices))};
inline constexpr Choice CurrentTime{"CurrentTime", static_cast<int>(std::size(timeChoices))};
inline constexpr Choice LoggerPeriod{"LoggerPeriod", static_cast<int>(std::size(logPeriodChoices))};
inline constexpr StopCondition LogStopCurrentBelow{"LogStopCurrentBelow", "LogStopCurrentBelowValue", 0.1};
inline constexpr StopTime LogStopCurrentBelowFor{"LogStopCurrentBelowFor", 60.0};
inline constexpr StopCondition LogStopVoltageAbove{"LogStopVoltageAbove", "LogStopVoltageAboveValue", 30.0};
inline constexpr StopCondition LogStopVoltageBelow{"LogStopVoltageBelow", "LogStopVoltageBelowValue", 0.0};
inline constexpr StopCondition LogStopCharge{"LogStopCharge", "LogStopChargeValue", 1.0};
inline constexpr StopCondition LogStopEnergy{"LogStopEnergy", "LogStopEnergyValue", 1.0};
inline constexpr StopCondition LogStopTime{"LogStopTime", "LogStopTimeValue", 3600.0};
inline constexpr char LogStopOutputOff[] = "LogStopOutputOff";
// The instrument server's TCP side: off, on 5025 and this machine only unless
// chosen otherwise. Flags are stored as "true" or "false".
inline constexpr char RemoteServe[] = "RemoteServe";
inline constexpr Whole RemotePort{"RemotePort", 1024, 65535, 5025};
inline constexpr char RemoteAnyAddress[] = "RemoteAnyAddress";
// The web page: off, on 8080, sets allowed unless chosen otherwise; other
// machines reach it when the Remote group accepts them.
inline constexpr char WebServe[] = "WebServe";
inline constexpr Whole WebPort{"WebPort", 1024, 65535, 8080};
inline constexpr char WebWatchOnly[] = "WebWatchOnly";

// The rating a user states for a unit the family table does not know: the
// prefix followed by the unit's exact identity text, the value "VOLTS,AMPS"
// ("UnitRating_KORADKA3003PV2.0=30,3"). What it may hold is setlimits.h's.
inline constexpr char UnitRatingPrefix[] = "UnitRating_";

// One key per row of the voltage table: the prefix followed by the row index.
inline constexpr Decimal TableCell{"ArrayValue_", 0.0, HighestRatedVolts, 0.0};

inline constexpr int TableRows = 100;

} // namespace setting

int restoreValue(const setting::Whole &rule, const QString &stored);
double restoreValue(const setting::Decimal &rule, const QString &stored);
int restoreValue(const setting::Choice &rule, const QString &stored);

// The text a restored field shows: plain decimal for whole numbers, general
// notation for decimals.
QString restoredText(const setting::Whole &rule, const QString &stored);
QString restoredText(const setting::Decimal &rule, const QString &stored);

// "true" is true; anything else, "false" and damage alike, is false.
bool restoreFlag(const QString &stored);
QString storedFlag(bool on);

// The key of one row of the voltage table, row counted from 0.
QByteArray tableCellKey(int row);
