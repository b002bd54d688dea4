// Every choice list of the window, each one table of what the list shows and
// what the choice means. The combo boxes are filled from these tables, and a
// choice's meaning is looked up in them by its item number, counted from 1 as
// the settings store it.
#pragma once

#include <cstddef>

template <typename Value>
struct ChoiceItem
{
    const char *text;
    Value value;
};

// The player's "Time" and the recorder's "Sampletime": the period in ms.
inline constexpr ChoiceItem<int> timeChoices[] = {
    {"50ms", 50}, {"100ms", 100}, {"200ms", 200}, {"500ms", 500},
    {"1s", 1000}, {"2s", 2000},   {"5s", 5000},   {"10s", 10000},
};

// The recorder's "Max-Current": the upper end of the current axis in A.
inline constexpr ChoiceItem<double> maxCurrentChoices[] = {
    {"10mA", 0.01}, {"20mA", 0.02}, {"50mA", 0.05}, {"100mA", 0.1}, {"200mA", 0.2},
    {"500mA", 0.5}, {"1A", 1.0},    {"2A", 2.0},    {"5A", 5.0},
};

// The logger's "Period": the ms between samples, 0 for back to back.
inline constexpr ChoiceItem<int> logPeriodChoices[] = {
    {"max", 0},   {"100ms", 100}, {"200ms", 200}, {"500ms", 500}, {"1s", 1000},
    {"2s", 2000}, {"5s", 5000},   {"10s", 10000}, {"30s", 30000}, {"60s", 60000},
};

// The value of item `item` (counted from 1), or the fallback for an item the
// table does not hold.
template <typename Value, std::size_t N>
Value choiceValue(const ChoiceItem<Value> (&table)[N], int item, Value fallback)
{
    return item >= 1 && static_cast<std::size_t>(item) <= N ? table[item - 1].value : fallback;
}

// The period in ms of a "Time" or "Sampletime" item; any other item gives 100 ms.
int timeChoiceMs(int item);

// The ms between the logger's samples for a "Period" item, 0 for "max"; any
// other item gives 1 s.
int logPeriodMs(int item);

// The upper end in A of the current axis for a "Max-Current" item; any other
// item gives 1 A.
double axisMaximum(int item);
