// supply-emulator: the bench supply stand-in as a command, for trying the
// program without a supply and for scripts that test it.

#include "supplyemulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The stream is the caller's choice: --help prints to stdout and returns 0, a bad command line
// prints to stderr and returns 2.
void usage(FILE *out)
{
    std::fputs("usage: supply-emulator --link PATH [options]\n"
               "\n"
               "Answers the supply's command set on a pseudo-terminal and keeps a link\n"
               "at PATH pointing at it. Prints the terminal's path when ready.\n"
               "\n"
               "  --link PATH          the link to keep (removed on exit)\n"
               "  --model NAME         a member of the family: its identity, ratings and dialect\n"
               "  --identity TEXT      what *IDN? answers (default KORAD KA3005P V5.5 SN:00000001)\n"
               "  --rating VOLTS,AMPS  what the unit is rated for (default 30,5)\n"
               "  --line-dialect       take requests ended by LF only, end replies with LF\n"
               "  --crlf               end replies of the line dialect with CR LF\n"
               "  --load OHMS          resistive load on the output (default 10)\n"
               "  --no-pacing          act and answer at once instead of at 9600 baud\n"
               "  --output-on          power up with the output on\n"
               "  --transcript FILE    append every command received, with its time\n"
               "faults:\n"
               "  --silent             answer nothing\n"
               "  --reply-delay MS     wait before every reply\n"
               "  --garbage            replies that are no numbers\n"
               "  --stray-byte         one byte in front of every reply\n"
               "  --extra-byte         one byte after the ISET1? reply\n"
               "  --no-leading-zero    numbers without a leading zero (\"2.00\")\n"
               "  --late-replies N,MS  one reply in N comes MS late\n"
               "  --wrong-form N       one number reply in N is \"?#.##\"\n"
               "  --short-identity     a sixteen-character identity, as older firmware\n"
               "  --min-gap MS         drop a command that follows the last one closer than MS\n"
               "  --output-stuck       OUT1 and OUT0 change nothing\n"
               "  --hangup-after N     hang up after N commands\n"
               "  --start-up MS        ignore every command for MS after power-up and each plug-in\n"
               "  --stall MS           pause MS after the first byte of every reply\n"
               "  --identity-pause AT,MS  pause MS before byte AT of the identity's reply\n"
               "  --power-cycle N,MS,MODEL  after N commands answer nothing for MS, then come\n"
               "                       back as MODEL (its identity, ratings, dialect) at power-on\n"
               "An explicit --identity, --rating or --line-dialect wins over --model, in any order.\n"
               "signals: SIGUSR1 hangs up (unplug), SIGUSR2 plugs back in.\n",
               out);
    // Asked at run time, so the list follows whatever knownModels() returns.
    std::fprintf(out, "models: %s\n", knownModels().c_str());
}

// Accepts text only if strtod consumes all of it: "2.5" passes, "10x" stops at the x and fails.
// *value is written even on failure, so test the result first.
bool number(const char *text, double *value)
{
    char *end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// "N,MS,MODEL": MODEL must be one applyModel knows.
bool powerCycle(const char *text, EmulatorOptions *options)
{
    int after = 0;
    int silentMs = 0;
    char model[64] = {};
    // The width 63 leaves room in model[64] for the terminating zero. "3,500,NAME" gives after 3
    // and silentMs 500. A silence of 0 passes but a count of 0 does not, since the emulator takes
    // that as no power cycle.
    if (std::sscanf(text, "%d,%d,%63s", &after, &silentMs, model) != 3 || after < 1 || silentMs < 0)
        return false;
    // The name is tried on a throwaway object, so options keeps its present model and only notes
    // the one to switch to later.
    EmulatorOptions probe;
    if (!applyModel(&probe, model))
        return false;
    options->powerCycleAfterCommands = after;
    options->powerCycleSilentMs = silentMs;
    options->powerCycleInto = model;
    return true;
}

} // namespace

// Parses the options, lays explicit choices over the model, starts the emulator on its own thread,
// then waits for signals until one ends the program. Returns 2 for a bad command line and 1 when
// the transcript, terminal or link cannot be made.
int main(int argc, char *argv[])
{
    EmulatorOptions options;
    std::string link;
    std::string transcriptPath;
    // What the command line names one by one, laid over the model's afterwards.
    std::string identity;
    // Zero stands for no --rating, as the option accepts only values above zero.
    double ratedVolts = 0, ratedAmps = 0;
    bool lineDialect = false;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Tested before argv[i + 1] is read, so an option lacking its value falls through the
        // chain to the error at its end.
        const bool hasValue = i + 1 < argc;
        double value = 0;
        if (option == "--help" || option == "-h") {
            usage(stdout);
            return 0;
        } else if (option == "--link" && hasValue) {
            link = argv[++i];
        } else if (option == "--model" && hasValue && applyModel(&options, argv[i + 1])) {
            // The condition has already applied the model; only its value is left to skip.
            ++i;
        } else if (option == "--identity" && hasValue) {
            identity = argv[++i];
        } else if (option == "--rating" && hasValue && std::sscanf(argv[i + 1], "%lf,%lf", &ratedVolts, &ratedAmps) == 2
                   && ratedVolts > 0 && ratedAmps > 0) {
            ++i;
        } else if (option == "--line-dialect") {
            lineDialect = true;
        } else if (option == "--load" && hasValue && number(argv[i + 1], &value) && value > 0) {
            options.loadOhms = value;
            ++i;
        } else if (option == "--transcript" && hasValue) {
            transcriptPath = argv[++i];
        } else if (option == "--crlf") {
            options.crLf = true;
        } else if (option == "--start-up" && hasValue && number(argv[i + 1], &value) && value >= 0) {
            options.startUpMs = static_cast<int>(value);
            ++i;
        } else if (option == "--stall" && hasValue && number(argv[i + 1], &value) && value >= 0) {
            options.stallInReplyMs = static_cast<int>(value);
            ++i;
        } else if (option == "--identity-pause" && hasValue
                   && std::sscanf(argv[i + 1], "%d,%d", &options.identityPauseAt, &options.identityPauseMs) == 2
                   && options.identityPauseAt >= 1 && options.identityPauseMs >= 0) {
            // sscanf writes straight into options, even if a later test fails, but a failed test
            // leads to return 2 before options is used.
            ++i;
        } else if (option == "--power-cycle" && hasValue && powerCycle(argv[i + 1], &options)) {
            ++i;
        } else if (option == "--output-on") {
            options.outputOnAtPowerOn = true;
        } else if (option == "--no-pacing") {
            options.pacing = false;
        } else if (option == "--silent") {
            options.silent = true;
        } else if (option == "--reply-delay" && hasValue && number(argv[i + 1], &value) && value >= 0) {
            options.replyDelayMs = static_cast<int>(value);
            ++i;
        } else if (option == "--garbage") {
            options.garbageReplies = true;
        } else if (option == "--stray-byte") {
            options.strayByteBeforeReply = true;
        } else if (option == "--extra-byte") {
            options.extraByteAfterCurrentQuery = true;
        } else if (option == "--no-leading-zero") {
            options.noLeadingZero = true;
        } else if (option == "--late-replies" && hasValue
                   && std::sscanf(argv[i + 1], "%d,%d", &options.lateReplyEvery, &options.lateReplyMs) == 2
                   && options.lateReplyEvery >= 1 && options.lateReplyMs >= 0) {
            ++i;
        } else if (option == "--wrong-form" && hasValue && number(argv[i + 1], &value) && value >= 1) {
            // Asking for at least 1 before the cast keeps the integer from becoming 0: 2.7 gives
            // 2.
            options.wrongFormEvery = static_cast<int>(value);
            ++i;
        } else if (option == "--output-stuck") {
            options.outputStuck = true;
        } else if (option == "--short-identity") {
            options.shortIdentity = true;
        } else if (option == "--min-gap" && hasValue && number(argv[i + 1], &value) && value >= 0) {
            options.minCommandGapMs = static_cast<int>(value);
            ++i;
        } else if (option == "--hangup-after" && hasValue && number(argv[i + 1], &value) && value >= 1) {
            options.hangUpAfterCommands = static_cast<int>(value);
            ++i;
        } else {
            // An unknown option, a missing value and a value out of range all end here, because
            // the tests sit in the branch conditions.
            std::fprintf(stderr, "supply-emulator: bad option or value: %s\n", option.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (link.empty()) {
        usage(stderr);
        return 2;
    }
    if (!identity.empty())
        options.identity = identity;
    // Laid over after the loop so that order does not matter: applied at once, a --rating 60,3
    // given ahead of --model would be replaced by the model's own.
    if (ratedVolts > 0) {
        options.ratedVolts = ratedVolts;
        options.ratedAmps = ratedAmps;
    }
    if (lineDialect)
        options.lineDialect = true;

    FILE *transcript = nullptr;
    if (!transcriptPath.empty()) {
        // Opened before the emulator starts, so an unwritable path ends the program before a
        // terminal or link exists.
        transcript = std::fopen(transcriptPath.c_str(), "a");
        if (!transcript) {
            std::fprintf(stderr, "supply-emulator: cannot write %s: %s\n", transcriptPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    // Signals are taken by sigwait below; the emulator's thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signal);
    // Has to come before start(), which creates the thread. Left unblocked there, a signal could
    // end the process by its default action, with the link still in place.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SupplyEmulator emulator(options);
    if (transcript) {
        // Called on the emulator's thread with its mutex held, so an emulator method that locks
        // would deadlock in here.
        emulator.setTranscriptSink([transcript](const TranscriptEntry &entry) {
            std::fprintf(transcript, "%.3f\t%s%s\n", entry.timeMs, entry.command.c_str(),
                         entry.acted ? "" : "\t(dropped)");
            // Flushed per line, so that a reader following the file sees each command as it comes.
            std::fflush(transcript);
        });
    }
    if (!emulator.start()) {
        std::fprintf(stderr, "supply-emulator: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // Needs the terminal that start() opened, as the link points to its path.
    if (!emulator.linkAs(link)) {
        std::fprintf(stderr, "supply-emulator: cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", emulator.terminalPath().c_str());
    // The printed path tells a script that the link exists. Into a pipe stdout is buffered, and a
    // waiting script would see nothing without the flush.
    std::fflush(stdout);

    for (;;) {
        int signal = 0;
        // Signals are taken one at a time on this thread, outside any handler, so hangUp and
        // plugIn may lock and wait, up to two seconds each.
        sigwait(&signals, &signal);
        if (signal == SIGUSR1) {
            emulator.hangUp();
        } else if (signal == SIGUSR2) {
            emulator.plugIn();
        } else {
            break;
        }
    }
    // Joins the thread, which closes the terminal and removes the link on its way out. The
    // transcript may be closed only after that, since the sink writes to it.
    emulator.stop();
    if (transcript)
        std::fclose(transcript);
    return 0;
}
