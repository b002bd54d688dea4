// The supply itself, as the emulator plays it: its settings, a resistive load
// on its output, what it answers to each command, and the faults it can show
// on request. No terminal and no timing here; the emulator around it has both.
#pragma once

#include <string>

struct EmulatorOptions
{
    // What "*IDN?" answers; current firmware answers with more than sixteen characters.
    std::string identity = "KORAD KA3005P V5.5 SN:00000001";
    double loadOhms = 10.0;
    // What the unit is rated for: set values above are clamped to these.
    double ratedVolts = 30.0;
    double ratedAmps = 5.0;
    // Newer units take a request only when it ends in LF, and end every
    // reply with LF; a request without it goes unanswered.
    bool lineDialect = false;
    // Some units of the dialect end their replies with CR LF.
    bool crLf = false;

    // A unit that keeps its output's last state: it powers up with the
    // output on.
    bool outputOnAtPowerOn = false;

    // Commands take effect after their bytes' wire time at 9600 baud, and reply
    // bytes leave at that rate.
    bool pacing = true;

    // Faults.
    bool silent = false;                     // answers nothing
    int replyDelayMs = 0;                    // extra time before every reply
    bool garbageReplies = false;             // replies of the right length that are no numbers
    bool strayByteBeforeReply = false;       // one byte in front of every reply
    bool extraByteAfterCurrentQuery = false; // one byte (0xBC) after the "ISET1?" reply
    bool noLeadingZero = false;              // numbers without a leading zero: "2.00" for 2 V
    int lateReplyEvery = 0;                  // one reply in this many comes lateReplyMs later; 0 never
    int lateReplyMs = 0;
    int wrongFormEvery = 0;      // one number reply in this many is "?#.##"; 0 never
    bool shortIdentity = false;  // a sixteen-character identity, as older firmware
    int minCommandGapMs = 0;     // a command closer than this to the last one is dropped
    bool outputStuck = false;    // OUT1 and OUT0 change nothing, as in a unit held off
    int hangUpAfterCommands = 0; // hangs up after that many commands; 0 never
    int startUpMs = 0;           // ignores every command this long after power-up (start, plug-in)
    int stallInReplyMs = 0;      // a pause this long after the first byte of every reply
    int identityPauseAt = 0;     // the identity's reply pauses before this byte; 0 never
    int identityPauseMs = 0;     // for this long
    // A power cycle behind a port that stays open: after this many commands
    // the unit answers nothing for powerCycleSilentMs, then comes back as the
    // model powerCycleInto (applyModel's names) with the settings of a
    // power-on. 0 never.
    int powerCycleAfterCommands = 0;
    int powerCycleSilentMs = 1500;
    std::string powerCycleInto;
    double voltageReadBackOffset = 0.0; // "VSET1?" answers the set value plus this
    double currentReadBackOffset = 0.0; // "ISET1?" answers the set value plus this
    double voltageReadingOffset = 0.0;  // "VOUT1?" answers the measured value plus this
    double currentReadingOffset = 0.0;  // "IOUT1?" answers the measured value plus this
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

// Gives the options the identity, ratings and dialect of a member of the
// family by its model name ("KA3005P", "72-2550", "KA3005PS" ...); false for a
// name it does not know.
bool applyModel(EmulatorOptions *options, const std::string &name);
// The model names applyModel knows, for the command's help.
std::string knownModels();

class SupplyModel
{
public:
    struct Outcome
    {
        bool acted = false;   // false when a fault dropped the command
        bool replies = false; // whether anything goes back
        std::string reply;    // the bytes that go back, faults applied
        bool hangUp = false;  // the supply hangs up once its replies are out
        int lateByMs = 0;     // how much later than its time the reply leaves
        int pauseAt = 0;      // the reply pauses before this byte; 0 never
        int pauseMs = 0;
    };

    // Acts on one framed command. gapMs is the time since the previous
    // command ended, negative for the first one.
    Outcome execute(const std::string &command, double gapMs);

    // The measured output of the load model.
    double voltageOut() const;
    double currentOut() const;

    EmulatorOptions options;
    SupplyState state;
    // The five memories of set values, SAV1..SAV5 and RCL1..RCL5.
    struct Memory
    {
        double volts = 0.0;
        double amps = 0.0;
    };
    Memory memories[5];

private:
    bool constantVoltage() const;
    const char *voltsFormat() const;
    const char *ampsFormat() const;
    void shape(Outcome *outcome, std::string text, bool number = false);

    int commandCount = 0;
    int replyCount = 0;
    int numberReplyCount = 0;
};
