/*
 * Plays the supply one framed command at a time: execute matches the text against the command set,
 * then changes the settings or builds an answer from them. Answers pass through shape, which
 * applies the reply faults and the line ending. The voltage, current and status queries all rest
 * on one test, constantVoltage, so they agree on the mode. The counters for replies and hang-ups
 * live in the model, so results depend on the commands that came before. Delays and hang-ups are
 * only noted in the outcome, for the caller to carry out.
 */
#include "supplymodel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const std::string olderFirmwareIdentity = "KORADKA3005PV2.0"; // exactly sixteen characters

// What some units send after their ISET1? reply.
const char strayCurrentByte = '\xBC';

std::string format(const char *pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The number after a set command's keyword; not-a-number when there is none.
double argument(const std::string &command, const char *keyword)
{
    // The caller must have matched the keyword first: substr throws when the command is shorter
    // than the keyword.
    const std::string text = command.substr(std::strlen(keyword));
    return text.empty() || text == "." ? std::nan("") : std::strtod(text.c_str(), nullptr);
}

struct FamilyMember
{
    const char *name;
    const char *identity;
    double volts;
    double amps;
    bool lineDialect;
};

const FamilyMember family[] = {
    {"KA3005P", "KORAD KA3005P V5.5", 30.0, 5.0, false},
    {"KD3005P", "KORAD KD3005P V2.0", 30.0, 5.0, false},
    {"RND320-KA3005P", "RND 320-KA3005P V5.5", 30.0, 5.0, false},
    {"RND320-KD3005P", "RND 320-KD3005P V4.2 SN:59834414", 30.0, 5.0, false},
    {"PS3005D", "VELLEMANPS3005DV2.0", 30.0, 5.0, false},
    {"LABPS3005D", "VELLEMANLABPS3005DV2.0", 30.0, 5.0, false},
    {"72-2540", "TENMA 72-2540 V5.2", 30.0, 5.0, false},
    {"72-2535", "TENMA 72-2535 V2.1", 30.0, 3.0, false},
    {"72-2550", "TENMA72-2550V2.0", 60.0, 3.0, false},
    {"KD6005P", "KORAD KD6005P V2.2", 60.0, 5.0, false},
    {"S-LS-31", "S-LS-31 V2.0", 30.0, 5.0, false},
    // The newer generation, which speaks the line dialect.
    {"KA3005PS", "KORAD KA3005PS V5.8 SN:00000002", 30.0, 5.0, true},
    {"LABPS3005DN", "VELLEMANLABPS3005DNV5.8", 30.0, 5.0, true},
};

} // namespace

bool applyModel(EmulatorOptions *options, const std::string &name)
{
    for (const FamilyMember &member : family) {
        if (name == member.name) {
            // Only these four fields change, so a load or faults chosen earlier survive, and an
            // unknown name leaves the options as they were.
            options->identity = member.identity;
            options->ratedVolts = member.volts;
            options->ratedAmps = member.amps;
            options->lineDialect = member.lineDialect;
            return true;
        }
    }
    return false;
}

std::string knownModels()
{
    std::string names;
    for (const FamilyMember &member : family)
        names += (names.empty() ? "" : ", ") + std::string(member.name);
    return names;
}

SupplyModel::Outcome SupplyModel::execute(const std::string &command, double gapMs)
{
    Outcome outcome;
    // A gap equal to the minimum passes: with 50 ms, 49.9 is dropped and 50 is acted on. A dropped
    // command returns before the count below, so it brings no hang-up nearer.
    if (options.minCommandGapMs > 0 && gapMs >= 0.0 && gapMs < options.minCommandGapMs)
        return outcome;
    // Also true for a command that matches no branch below: it changes nothing and gets no reply,
    // but it is counted.
    outcome.acted = true;

    if (startsWith(command, "VSET1:")) {
        const double volts = argument(command, "VSET1:");
        // std::min would hand a not-a-number straight through, so without the check "VSET1:" alone
        // would spoil the stored voltage.
        if (!std::isnan(volts))
            state.setVoltage = std::min(volts, options.ratedVolts);
    } else if (command == "VSET1?") {
        shape(&outcome, format(voltsFormat(), state.setVoltage + options.voltageReadBackOffset), true);
    } else if (startsWith(command, "ISET1:")) {
        const double amps = argument(command, "ISET1:");
        if (!std::isnan(amps))
            state.setCurrent = std::min(amps, options.ratedAmps);
    } else if (command == "ISET1?") {
        shape(&outcome, format(ampsFormat(), state.setCurrent + options.currentReadBackOffset), true);
        // The byte goes before the line ending: "1.000" with CR LF is seven long, so it lands at 7
        // - 2 = 5. A silent unit's reply is empty, and the subtraction would then wrap around.
        if (options.extraByteAfterCurrentQuery && outcome.replies)
            outcome.reply.insert(outcome.reply.size() - (options.lineDialect ? (options.crLf ? 2 : 1) : 0), 1,
                                 strayCurrentByte);
    } else if (command == "VOUT1?") {
        shape(&outcome, format(voltsFormat(), voltageOut() + options.voltageReadingOffset), true);
    } else if (command == "IOUT1?") {
        shape(&outcome, format(ampsFormat(), currentOut() + options.currentReadingOffset), true);
    } else if (command == "*IDN?") {
        shape(&outcome, options.shortIdentity ? olderFirmwareIdentity : options.identity);
        outcome.pauseAt = options.identityPauseAt;
        outcome.pauseMs = options.identityPauseMs;
    } else if (command == "STATUS?") {
        // The answer is one raw byte, not digits. Output on in constant voltage with the beeper on
        // gives 0x01 + 0x10 + 0x40 = 0x51.
        const int status = (constantVoltage() ? 0x01 : 0) | (state.beep ? 0x10 : 0)
            | (state.overCurrentProtection ? 0x20 : 0) | (state.outputOn ? 0x40 : 0)
            | (state.overVoltageProtection ? 0x80 : 0);
        shape(&outcome, std::string(1, static_cast<char>(status)));
    } else if (command == "OUT1" || command == "OUT0") {
        if (!options.outputStuck)
            state.outputOn = command == "OUT1";
    } else if (command == "BEEP1" || command == "BEEP0") {
        state.beep = command == "BEEP1";
    } else if (command == "OCP1" || command == "OCP0") {
        state.overCurrentProtection = command == "OCP1";
    } else if (command == "OVP1" || command == "OVP0") {
        state.overVoltageProtection = command == "OVP1";
    } else if ((startsWith(command, "SAV") || startsWith(command, "RCL")) && command.size() == 4 && command[3] >= '1'
               && command[3] <= '5') {
        // The length and digit checks above keep the index within 0 to 4: "RCL3" reaches
        // memories[2].
        Memory &memory = memories[command[3] - '1'];
        if (command[0] == 'S') {
            memory = {state.setVoltage, state.setCurrent};
        } else {
            state.setVoltage = memory.volts;
            state.setCurrent = memory.amps;
        }
    }

    ++commandCount;
    // The command that reaches the limit still carries its reply, and so does each one after it,
    // as the count is not reset here.
    outcome.hangUp = options.hangUpAfterCommands > 0 && commandCount >= options.hangUpAfterCommands;
    return outcome;
}

// The faults that change what goes back: none at all, garbage of the same
// length, a number now and then in a form of no number, a stray byte in
// front, a reply now and then late.
void SupplyModel::shape(Outcome *outcome, std::string text, bool number)
{
    if (options.silent)
        return;
    // The count moves only while this fault is on and the reply is a number: with 3, the third and
    // sixth such replies turn from "12.00" into "?#.##".
    if (number && options.wrongFormEvery > 0 && ++numberReplyCount % options.wrongFormEvery == 0) {
        for (char &c : text)
            c = std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
        text[0] = '?';
    }
    if (options.lateReplyEvery > 0 && ++replyCount % options.lateReplyEvery == 0)
        outcome->lateByMs = options.lateReplyMs;
    // Runs after the wrong form and overwrites it, but before the stray byte and the line ending,
    // so even garbage keeps its framing.
    if (options.garbageReplies) {
        static const char junk[] = "#?x!z";
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = junk[i % (sizeof junk - 1)];
    }
    if (options.strayByteBeforeReply)
        text.insert(text.begin(), '#');
    if (options.lineDialect)
        text += options.crLf ? "\r\n" : "\n";
    outcome->replies = true;
    outcome->reply = text;
}

double SupplyModel::voltageOut() const
{
    if (!state.outputOn)
        return 0.0;
    // When the load would draw more than the limit, the voltage sags to current times resistance:
    // 12 V and 0.5 A into 10 ohms gives 5 V.
    return constantVoltage() ? state.setVoltage : state.setCurrent * std::max(options.loadOhms, 1e-3);
}

double SupplyModel::currentOut() const
{
    if (!state.outputOn)
        return 0.0;
    return constantVoltage() ? state.setVoltage / std::max(options.loadOhms, 1e-3) : state.setCurrent;
}

// Some firmware writes its numbers without a leading zero.
const char *SupplyModel::voltsFormat() const
{
    // The width of five counts the point, so 2 V is "02.00" padded and "2.00" without.
    return options.noLeadingZero ? "%.2f" : "%05.2f";
}

const char *SupplyModel::ampsFormat() const
{
    return options.noLeadingZero ? "%.3f" : "%05.3f";
}

bool SupplyModel::constantVoltage() const
{
    // An output that is off counts as constant voltage, and so does a load drawing exactly the
    // limit. The floor of 1e-3 ohms keeps a load of zero from dividing by zero.
    return !state.outputOn || state.setVoltage / std::max(options.loadOhms, 1e-3) <= state.setCurrent;
}
