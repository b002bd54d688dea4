// The supply itself, as the emulator plays it: its settings, a resistive load
// on its output, what it answers to each command, and the faults it can show
// on request. No terminal and no timing here; the emulator around it has both.
#pragma once

#include <string>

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

class SupplyModel
{
public:
    struct Outcome
    {
        bool acted = false;   // false when a fault dropped the command
        bool replies = false; // whether anything goes back
        std::string reply;    // the bytes that go back, faults applied
        bool hangUp = false;  // the supply hangs up once its replies are out
    };

    // Acts on one framed command. gapMs is the time since the previous
    // command ended, negative for the first one.
    Outcome execute(const std::string &command, double gapMs);

    // The measured output of the load model.
    double voltageOut() const;
    double currentOut() const;

    EmulatorOptions options;
    SupplyState state;

private:
    bool constantVoltage() const;
    void shape(Outcome *outcome, std::string text) const;

    int commandCount = 0;
};
