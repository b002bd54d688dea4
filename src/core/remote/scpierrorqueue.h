// The errors a client's commands caused, oldest first, as the client reads
// them back one by one, and the event status they leave behind.
#pragma once

#include <QByteArray>
#include <QList>

namespace scpierror {
inline constexpr int NoError = 0;
inline constexpr int CommandError = -100;
inline constexpr int SyntaxError = -102;
inline constexpr int DataTypeError = -104;
inline constexpr int MissingParameter = -109;
inline constexpr int UndefinedHeader = -113;
inline constexpr int SettingsConflict = -221;
inline constexpr int DataOutOfRange = -222;
inline constexpr int TooMuchData = -223;
inline constexpr int HardwareError = -240;
inline constexpr int QueueOverflow = -350;
} // namespace scpierror

// "-113,\"Undefined header\"", "0,\"No error\"".
QByteArray scpiErrorEntry(int code);

class ScpiErrorQueue
{
public:
    // A client that never reads its errors must not grow the server without
    // bound; past this, the newest entry says that errors were lost.
    static constexpr int MaxEntries = 16;

    void push(int code);
    // The oldest error, or NoError when there is none.
    int pop();
    bool isEmpty() const { return codes.isEmpty(); }
    int size() const { return codes.size(); }
    // Empties the queue and the event status.
    void clear();

    // The standard event status bits the errors set since it was last read
    // (command, execution, device and query errors), cleared by reading.
    int takeEventStatus();

private:
    QList<int> codes;
    int eventStatus = 0;
};
