// A stand-in for the bench supply on a pseudo-terminal: it speaks the supply's
// command set with the timing of the real line, models a resistive load, and
// can misbehave on request. Tests run it in-process; the supply-emulator
// command wraps it for people and scripts.
#pragma once

#include "supplymodel.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
