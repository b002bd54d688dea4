// What one session on a serial device leaves for the next: when the last
// bytes left the line, and whether the unit on it wants a gap before every
// request. A unit that ignores a command following the last one too closely
// would otherwise lose the first command of a program started just after
// another one ended.
#pragma once

#include <QString>

#include <optional>

struct LineMemory
{
    qint64 sinceWireFreeMs = 0;    // how long ago the last bytes written left the wire
    bool paceEveryRequest = false; // the unit drops requests that follow too closely
};

// The memory the last session on the device the port name leads to left
// behind, when it is of that very device node (not one replugged since) and
// not older than a day.
std::optional<LineMemory> recallLineMemory(const QString &portName);
// Leaves the memory for the next session on the device, in the user's
// runtime folder; nothing when there is none.
void rememberLineMemory(const QString &portName, const LineMemory &memory);
