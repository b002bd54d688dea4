// The errors a client's commands caused, oldest first, as the client reads
// them back one by one, and the standard event register: the classes of
// those errors, and the events of the connection itself (its start, *OPC).
#pragma once

#include <QByteArray>
#include <QList>

namespace scpierror {
inline constexpr int NoError = 0;
inline constexpr int CommandError = -100;
inline constexpr int SyntaxError = -102;
inline constexpr int DataTypeError = -104;
inline constexpr int ParameterNotAllowed = -108;
inline constexpr int MissingParameter = -109;
inline constexpr int UndefinedHeader = -113;
inline constexpr int HeaderSuffixOutOfRange = -114;
inline constexpr int SettingsConflict = -221;
inline constexpr int DataOutOfRange = -222;
inline constexpr int TooMuchData = -223;
inline constexpr int HardwareError = -240;
inline constexpr int QueueOverflow = -350;
} // namespace scpierror

namespace standardevent {
inline constexpr int OperationComplete = 1 << 0;
inline constexpr int QueryError = 1 << 2;     // -4xx
inline constexpr int DeviceError = 1 << 3;    // -3xx
inline constexpr int ExecutionError = 1 << 4; // -2xx
inline constexpr int CommandError = 1 << 5;   // -1xx
inline constexpr int PowerOn = 1 << 7;        // set when the connection begins
} // namespace standardevent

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
    // Every error, oldest first, and none left.
    QList<int> takeAll();

    // The standard event bits set since it was last read: the classes of
    // the errors pushed, and those raised; cleared by reading.
    int takeEventStatus();
    int eventStatus() const { return events; }
    void raiseEvent(int bits) { events |= bits; }

private:
    QList<int> codes;
    int events = standardevent::PowerOn;
};
