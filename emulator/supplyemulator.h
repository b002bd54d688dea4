// A stand-in for the bench supply on a pseudo-terminal: it speaks the supply's
// command set with the timing of the real line, models a resistive load, and
// can misbehave on request. Tests run it in-process; the supply-emulator
// command wraps it for people and scripts.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct EmulatorOptions
{
    // What "*IDN?" answers; current firmware answers with more than sixteen characters.
    std::string identity = "KORAD EMU3005 V2.1 SN:00000001";
    double loadOhms = 10.0;

    // Commands take effect after their bytes' wire time at 9600 baud, and reply
    // bytes leave at that rate.
    bool pacing = true;

    // Faults.
    bool silent = false;                     // answers nothing
    int replyDelayMs = 0;                    // extra time before every reply
    bool garbageReplies = false;             // replies of the right length that are no numbers
    bool strayByteBeforeReply = false;       // one byte in front of every reply
    bool extraByteAfterCurrentQuery = false; // one byte after the "ISET1?" reply
    bool shortIdentity = false;              // a sixteen-character identity, as older firmware
    int minCommandGapMs = 0;                 // a command closer than this to the last one is dropped
    int hangUpAfterCommands = 0;             // hangs up after that many commands; 0 never
    double voltageReadBackOffset = 0.0;      // "VSET1?" answers the set value plus this
    double currentReadBackOffset = 0.0;      // "ISET1?" answers the set value plus this
    double voltageReadingOffset = 0.0;       // "VOUT1?" answers the measured value plus this
    double currentReadingOffset = 0.0;       // "IOUT1?" answers the measured value plus this
};

struct SupplyState
{
    double setVoltage = 0.0;
    double setCurrent = 0.0;
    bool outputOn = false;
    bool beep = true;
    bool overCurrentProtection = false;
    bool overVoltageProtection = false;
};

struct TranscriptEntry
{
    double timeMs;       // since the emulator started, when the command was complete
    std::string command; // as received, e.g. "VSET1:12.00"
    bool acted;          // false when a fault dropped it
};

class SupplyEmulator
{
public:
    static constexpr double byteTimeMs = 10.0 / 9600.0 * 1000.0; // ten bits a byte
    // The name of the emulator's thread, as /proc shows it.
    static constexpr char threadName[] = "supply-emulator";

    explicit SupplyEmulator(const EmulatorOptions &options = EmulatorOptions());
    ~SupplyEmulator();
    SupplyEmulator(const SupplyEmulator &) = delete;
    SupplyEmulator &operator=(const SupplyEmulator &) = delete;

    // Opens the terminal and starts answering; false when no terminal could be made.
    bool start();
    void stop();

    // The terminal a client opens, e.g. /dev/pts/3.
    std::string terminalPath() const;

    // Keeps a symbolic link at path pointing at the terminal, also after a
    // replug; the link is removed when the emulator stops.
    bool linkAs(const std::string &path);

    // Closes the terminal as an unplugged USB adapter does; plugIn brings up a
    // fresh terminal and points the link at it.
    void hangUp();
    bool plugIn();
    bool pluggedIn() const;

    void setOptions(const EmulatorOptions &options);
    EmulatorOptions options() const;
    SupplyState state() const;
    void setState(const SupplyState &state);

    // Measured output of the load model.
    double outputVoltage() const;
    double outputCurrent() const;

    // The emulator's clock, on which the transcript's times are read.
    double elapsedMs() const;

    std::vector<TranscriptEntry> transcript() const;
    // The commands that took effect, in order.
    std::vector<std::string> commands() const;
    void clearTranscript();
    // Every byte received since the start or the last clearTranscript().
    std::string receivedBytes() const;

    // Called from the emulator's thread for each transcript entry (the command
    // line tool writes its transcript file with it). Set before start().
    void setTranscriptSink(std::function<void(const TranscriptEntry &)> sink);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
