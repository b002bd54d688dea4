// The commands of voltiqon-cli: the arguments checked, and the files read or
// made, before anything is sent; the port opened, or the program that holds
// it asked through its socket, or a server over TCP; one function per command,
// whichever way it reaches the supply; and the exit status, which also says
// when the output could not be written.

#include "cli/cli.h"

#include "cli/listcommand.h"
#include "cli/serve.h"

#include "core/link/commandtext.h"
#include "core/link/portholder.h"
#include "core/link/portlist.h"
#include "core/link/serialhandler.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/link/switchcheck.h"
#include "core/link/unitmodels.h"
#include "core/process/runtimefolder.h"
#include "core/remote/listenaddress.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteaddress.h"
#include "core/remote/remotelink.h"
#include "core/sequences/logrun.h"
#include "core/sequences/sequencefile.h"
#include "core/sequences/stopconditions.h"
#include "core/sequences/tablefill.h"
#include "core/settings/configvar.h"
#include "core/settings/statedratings.h"
#include "core/text/displaytext.h"
#include "core/text/numbertext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

const int defaultStepMs = 1000;
const int defaultPeriodMs = 1000;
const double longestMs = 86400000.0; // a day, for a step or a period

const char usage[] = R"(Usage: voltiqon-cli [--port NAME | --remote HOST:PORT] [--rating VOLTS,AMPS] COMMAND [ARGUMENTS]

Remote control of a bench power supply over its serial line. When Voltiqon
(the window or voltiqon-cli serve) holds the port, every command goes through
it instead, with the same output and exit status.

Commands:
  list [--probe | --probe-all] [--format tsv] [PATH...]
                        one line per serial port the system reports and per PATH:
                        its path, by-id name and USB id; with --probe also the
                        unit's identity, model, ratings and a note (a port that
                        another Voltiqon holds is asked through it, never opened
                        twice); --probe writes only to the family's USB ports
                        (0416:5011), the ports /dev/korad and /dev/COM2 to COM16
                        lead to, and each PATH, and gives any other port the
                        note: not probed (--probe-all); --probe-all writes to
                        every port, which may be another device at work; exit 4
                        when no port is found
  identify              print the supply's identity, and its model on a second line
  status                print beep, output and mode ("Beep:on Output:on Mode:CV")
  read                  print the measured voltage and current ("12.00 0.500")
  set-voltage VOLTS     set the voltage (0 to the unit's rating) and check the
                        supply's read-back
  set-current AMPS      set the current limit (0 to the rating) and check it
  output on|off         switch the output and check the supply's status
  ovp on|off            over-voltage protection, checked in the status
  ocp on|off            over-current protection, checked in the status
  beep on|off           the beeper, checked in the status
  save N                store the set values in memory N (1 to 5)
  recall N              recall the set values of memory N (1 to 5)
  play FILE [--step MS] set the voltages of a sequence file row by row, each set
                        MS after the one before (default 1000), on a schedule
                        that does not drift; FILE may be a pipe or /dev/stdin
  log [--period MS|max] [--duration SECONDS] [--out FILE] [STOP CONDITIONS]
                        log time, voltage, current, power, and the charge and
                        energy summed so far, one CSV row per sample, to standard
                        output or FILE, every second (default), every MS or as fast
                        as the line allows, until SECONDS have passed, a stop
                        condition is met or Ctrl+C; each row is written the moment
                        it is taken; an unplugged supply gives rows without values
                        (at most one a second) until it is back; at the end one line
                        on standard error says why it stopped, the time, the charge
                        and the energy
  serve [--listen [ADDR:]PORT] [--http [ADDR:]PORT [--http-watch-only]]
                        be the owner of the port for other programs: serve the
                        SCPI commands on the owner's local socket (private to the
                        user, named after the device) and on TCP at ADDR:PORT
                        (default 127.0.0.1:5025; "5026", "0.0.0.0:5025",
                        "[::1]:5025"); prints one line when it listens, keeps
                        serving across an unplug (queries then answer 9.91E37)
                        and ends on Ctrl+C or SIGTERM; --http also serves a web
                        page of the supply and its metrics for Prometheus
                        (/metrics) at ADDR:PORT (default address 127.0.0.1) and
                        prints a second line with the page's address;
                        --http-watch-only refuses every set from the page

Stop conditions of log (any of them; the first met ends the log):
  --stop-current-below AMPS[/SECONDS]
                        every current reading below AMPS for SECONDS (default 0:
                        the first), as at the end of a charge
  --stop-voltage-above VOLTS
  --stop-voltage-below VOLTS
                        one voltage reading above or below VOLTS
  --stop-charge AH      the charge reached AH ampere-hours
  --stop-energy WH      the energy reached WH watt-hours
  --output-off-at-stop  switch the output off (and check it in the status) when a
                        condition or the duration ends the log, not on Ctrl+C
  Volts and amperes are numbers from 0 to the unit's rating, the others any number
  above 0. A reading the supply did not give meets no condition and breaks no
  time below.

Options:
  --port NAME           "korad" (the default), "COM2" to "COM16", the path of a
                        serial device such as /dev/ttyACM0, or its name in
                        /dev/serial/by-id/
  --remote HOST:PORT    run the command through a Voltiqon instrument server over
                        TCP: HOST an IPv4 address or a name, or [IPv6]:PORT; not
                        together with --port
  --rating VOLTS,AMPS   what a unit the family table does not know is rated for
                        (above 0, at most 60,5), for the unit this call finds on
                        the port it opens; without it such a unit is held to
                        30 V, 3 A unless the settings state its rating (key
                        UnitRating_ and its identity); through a program that
                        holds the port, that program's settings hold
  --help                print this help
  --version             print the version

Exit status: 0 done (log: its duration, a stop condition or Ctrl+C ended it;
serve: Ctrl+C or SIGTERM); 1 the supply refused or did not confirm a set, or the
output off at a stop, or the program that holds the port refused a set while it
plays or records; 2 a usage error, a value out of range or a file that is not a
sequence (nothing sent, also a set the program that holds the port refused as
out of range); 3 the port cannot be opened and no Voltiqon holding it answers
(serve: or its TCP or web port is taken), or the server of --remote cannot be reached;
4 the supply did not answer; 5 a file or the output cannot be written.
)";

// What one command has: its words, what it prepared before the port was
// opened, the link once open, and where to write.
struct Call
{
    Call(QTextStream &out, QTextStream &err)
        : out(out)
        , err(err)
    { }

    QString name;
    QString port;
    QStringList arguments;
    QMap<QString, QString> options;
    QTextStream &out;
    QTextStream &err;
    SupplyLink *link = nullptr;
    // The port itself, when this call holds it.
    SerialHandler *direct = nullptr;
    // The owner of the port, when this call goes through one, and how the
    // user named it.
    RemoteLink *remote = nullptr;
    QString ownerName;
    // play: the sequence file's text, read once.
    QByteArray input;
    // log: where its rows go, and what ends it.
    std::unique_ptr<LogWriter> writer;
    StopConditions stops;
    // serve: where it listens on TCP, and its web page.
    ListenAddress listen;
    WebOptions web;

    int fail(int status, const QString &what) const
    {
        err << "voltiqon-cli: " << what << '\n';
        return status;
    }
    int usageError(const QString &what) const
    {
        return fail(UsageError, what + QStringLiteral(" (see voltiqon-cli --help)"));
    }
    int wrongArguments() const { return usageError(QStringLiteral("wrong arguments for %1").arg(name)); }
    int noAnswer() const
    {
        // An owner that closed the connection itself said why: that is no
        // silent supply. One that serves as many programs as it takes
        // leaves the port as busy as a port another program holds.
        if (remote && remote->OwnerBusy())
            return fail(
                PortFailed,
                QStringLiteral("Voltiqon on %1 serves %2 programs already").arg(ownerName).arg(remote->OwnerServes()));
        if (remote && !remote->OwnerClosed().isEmpty())
            return fail(NoAnswer,
                        QStringLiteral("the owner of the port closed the connection: %1").arg(remote->OwnerClosed()));
        return fail(NoAnswer, QStringLiteral("the supply did not answer"));
    }
    // A reply came, but no reading of the request: another form, a part.
    int noReading() const
    {
        return link->SupplyAnswering() ? fail(NoAnswer, QStringLiteral("the supply's reply was no reading"))
                                       : noAnswer();
    }
    // A set the owner of the port refused sends nothing: one above what it
    // allows now is out of range, one while it plays or records a refusal.
    // Nothing when the set was not refused that way.
    std::optional<int> refused(const QString &set) const
    {
        switch (link->LastRefusal()) {
        case SetRefusal::None:
            break;
        case SetRefusal::OutOfRange:
            return fail(UsageError,
                        QStringLiteral("%1 not sent: the program that holds the port allows less now").arg(set));
        case SetRefusal::Busy:
            return fail(
                NotConfirmed,
                QStringLiteral("%1 not sent: the program that holds the port is playing or recording").arg(set));
        }
        return std::nullopt;
    }
    int cannotWrite(const QString &what, const QString &reason) const
    {
        return fail(CannotWrite, QStringLiteral("cannot write %1: %2").arg(what, reason));
    }
};

// Whole milliseconds from `least` up to a day; the fallback when the option is not given.
bool millisecondsOf(const Call &call, const char *option, int least, int fallback, int *ms)
{
    *ms = fallback;
    if (!call.options.contains(QLatin1String(option)))
        return true;
    double number = 0.0;
    if (!parseNumber(call.options.value(QLatin1String(option)), &number) || number < least || number > longestMs
        || number != int(number))
        return false;
    *ms = int(number);
    return true;
}

int identify(Call &call)
{
    call.out << call.link->Unit().identity << '\n'
             << unitLimitsText(call.link->Unit(), setLimitsNow(*call.link)) << '\n';
    return Done;
}

// A one-shot reading that got no proper answer (dropped by a unit that wants
// a gap between requests, late, garbled) has no next poll: it is asked once
// more.
int status(Call &call)
{
    call.link->AskReadingsTwice(true);
    const std::optional<unsigned char> byte = call.link->ReadStatus();
    if (!byte)
        return call.noReading();
    call.out << statusText(static_cast<char>(*byte)) << '\n';
    return Done;
}

int read(Call &call)
{
    call.link->AskReadingsTwice(true);
    const std::optional<double> volts = call.link->ReadVoltage();
    if (!volts)
        return call.noReading();
    const std::optional<double> amps = call.link->ReadCurrent();
    if (!amps)
        return call.noReading();
    call.out << readingLine(*volts, *amps) << '\n';
    return Done;
}

// The range waits for the unit's model; a value that is no number is refused
// before the port is touched.
int numberFromZero(Call &call)
{
    double value = 0.0;
    if (parseNumber(call.arguments.at(0), &value) && value >= 0.0)
        return Done;
    return call.usageError(QStringLiteral("not a number from 0: \"%1\"").arg(call.arguments.at(0)));
}

int setValue(Call &call, bool voltage)
{
    const SetLimits limits = setLimitsNow(*call.link);
    const double limit = voltage ? limits.volts : limits.amps;
    double value = 0.0;
    if (!parseNumberInRange(call.arguments.at(0), 0.0, limit, &value)) {
        // A unit held to the cautious cap says so, and how to lift it.
        const QString held = limits.cautious ? QStringLiteral("; %1 (state its rating with --rating VOLTS,AMPS)")
                                                   .arg(unitLimitsText(call.link->Unit(), limits))
                                             : QString();
        return call.usageError(QStringLiteral("not a number from 0 to %1 (%2): \"%3\"%4")
                                   .arg(generalText(limit), voltage ? QStringLiteral("V") : QStringLiteral("A"),
                                        call.arguments.at(0), held));
    }
    const bool confirmed = voltage ? call.link->SetVoltage(value) : call.link->SetCurrent(value);
    if (confirmed)
        return Done;
    const QString set = voltage ? voltageSetCommand(value) : currentSetCommand(value);
    if (const std::optional<int> refusal = call.refused(set))
        return *refusal;
    if (!call.link->SupplyAnswering())
        return call.noAnswer();
    return call.fail(NotConfirmed, QStringLiteral("the supply did not confirm %1").arg(set));
}

int onOrOff(Call &call)
{
    const QString state = call.arguments.at(0);
    return state == QLatin1String("on") || state == QLatin1String("off") ? Done : call.wrongArguments();
}

// Switches one of the supply's functions and checks its bit in the status.
int switchFunction(Call &call, SupplySwitch which, const char *what)
{
    const QString state = call.arguments.at(0);
    switch (switchChecked(*call.link, which, state == QLatin1String("on"))) {
    case SwitchOutcome::Done:
        return Done;
    case SwitchOutcome::Refused:
        if (const std::optional<int> refusal = call.refused(switchCommand(which, state == QLatin1String("on"))))
            return *refusal;
        return call.fail(NotConfirmed, QStringLiteral("the supply's %1 did not switch %2").arg(what, state));
    case SwitchOutcome::NoAnswer:
        break;
    }
    return call.noReading();
}

int memoryNumber(Call &call)
{
    bool whole = false;
    const int number = call.arguments.at(0).toInt(&whole);
    if (whole && number >= 1 && number <= SerialHandler::memories)
        return Done;
    return call.usageError(
        QStringLiteral("not a memory from 1 to %1: \"%2\"").arg(SerialHandler::memories).arg(call.arguments.at(0)));
}

// Stores or recalls a memory; the supply confirms nothing, but must answer.
int memory(Call &call, bool (SupplyLink::*command)(int), bool save)
{
    const int number = call.arguments.at(0).toInt();
    // Through an owner, the owner's rule refuses it.
    if (!save && call.direct && !recallAllowed(setLimitsNow(*call.link)))
        return call.fail(UsageError,
                         QStringLiteral("%1 not sent: %2").arg(memoryCommand(false, number), cautiousCapText()));
    if (!(call.link->*command)(number)) {
        if (const std::optional<int> refusal = call.refused(memoryCommand(save, number)))
            return *refusal;
    }
    return call.link->ReadStatus() ? Done : call.noReading();
}

// The file is read here, once: a pipe or a FIFO has nothing left for a
// second read.
int preparePlay(Call &call)
{
    int stepMs = 0;
    if (!millisecondsOf(call, "--step", 0, defaultStepMs, &stepMs))
        return call.usageError(QStringLiteral("not a step in ms: \"%1\"").arg(call.options.value("--step")));
    const QString path = call.arguments.at(0);
    QString reason;
    if (!readSequenceText(path, &call.input, &reason))
        return call.fail(UsageError, QStringLiteral("cannot read \"%1\": %2").arg(path, reason));
    QStringList cells;
    if (!readSequenceFile(call.input, &cells, std::numeric_limits<double>::max()))
        return call.fail(UsageError, QStringLiteral("not a sequence file: \"%1\"").arg(path));
    return Done;
}

void sleepUntil(const QElapsedTimer &clock, qint64 dueNs)
{
    for (qint64 leftNs = dueNs - clock.nsecsElapsed(); leftNs > 0; leftNs = dueNs - clock.nsecsElapsed())
        QThread::usleep(static_cast<unsigned long>((leftNs + 999) / 1000));
}

int play(Call &call)
{
    QStringList cells;
    int rows = 0;
    int stepMs = 0;
    const double mostVolts = setLimitsNow(*call.link).volts;
    readSequenceFile(call.input, &cells, mostVolts, &rows);
    millisecondsOf(call, "--step", 0, defaultStepMs, &stepMs);
    const qint64 stepNs = qint64(stepMs) * 1000000;

    // The schedule counts from the first set, so that a long sequence does not
    // drift; a set that came late pushes the next, so that no two sets are
    // closer than a step. The first set goes out at once, after the gap the
    // line needs after the identity.
    call.link->AwaitCommandGap();
    QElapsedTimer clock;
    qint64 previousNs = 0;
    for (int row = 1; row <= rows; ++row) {
        if (row == 1)
            clock.start();
        else
            sleepUntil(clock, qMax((row - 1) * stepNs, previousNs + stepNs));
        previousNs = clock.nsecsElapsed();
        const double volts = playableVolts(parseDecimal(cells.at(row - 1)), mostVolts);
        if (call.link->SetVoltage(volts))
            continue;
        if (const std::optional<int> refusal
            = call.refused(QStringLiteral("row %1, %2").arg(row).arg(voltageSetCommand(volts))))
            return *refusal;
        if (!call.link->SupplyAnswering())
            return call.fail(
                NoAnswer,
                QStringLiteral("the supply did not answer at row %1, %2").arg(row).arg(voltageSetCommand(volts)));
        return call.fail(
            NotConfirmed,
            QStringLiteral("the supply did not confirm row %1, %2").arg(row).arg(voltageSetCommand(volts)));
    }
    return Done;
}

bool periodOf(const Call &call, int *periodMs)
{
    if (call.options.value(QStringLiteral("--period")) == QLatin1String("max")) {
        *periodMs = 0;
        return true;
    }
    return millisecondsOf(call, "--period", 1, defaultPeriodMs, periodMs);
}

// The text an option gives for one value: --stop-current-below gives the
// amperes before its "/" and the time below after it.
std::optional<QString> givenText(const Call &call, const StopValueRule &rule)
{
    const QString option = QLatin1String(rule.option);
    if (!call.options.contains(option))
        return std::nullopt;
    const QString text = call.options.value(option);
    if (rule.which == StopValue::CurrentBelow)
        return text.section(QLatin1Char('/'), 0, 0);
    if (rule.which == StopValue::CurrentBelowFor) {
        if (!text.contains(QLatin1Char('/')))
            return std::nullopt;
        return text.section(QLatin1Char('/'), 1);
    }
    return text;
}

// Before the unit has told its model, a value's form alone is checked.
const SetLimits formOnly{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};

// The duration and the stop conditions the options give, each value read
// through the conditions' table against the limits; Done, or the usage
// error told, naming the option, its value and what it may be.
int stopConditionsOf(Call &call, const SetLimits &limits)
{
    StopConditions stops;
    for (const StopValueRule &rule : stopValueRules) {
        const std::optional<QString> text = givenText(call, rule);
        double value = 0.0;
        if (!text)
            continue;
        if (!parseStopValue(rule.which, *text, limits, &value)) {
            const QString option = QLatin1String(rule.option);
            return call.usageError(QStringLiteral("%1 \"%2\": %3")
                                       .arg(option, call.options.value(option), stopValueProblem(rule.which, limits)));
        }
        setStopValue(&stops, rule.which, value);
    }
    stops.outputOff = call.options.contains(QStringLiteral("--output-off-at-stop"));
    call.stops = stops;
    return Done;
}

QString outputName(const LogWriter &writer)
{
    return writer.fileName() == QLatin1String("-") ? QStringLiteral("the output")
                                                   : QStringLiteral("\"%1\"").arg(writer.fileName());
}

// The output is made before the port is opened, so that one that cannot be
// written is told before anything is sent.
int prepareLog(Call &call)
{
    int periodMs = 0;
    if (!periodOf(call, &periodMs))
        return call.usageError(QStringLiteral("not a period in ms: \"%1\"").arg(call.options.value("--period")));
    const int stops = stopConditionsOf(call, formOnly);
    if (stops != Done)
        return stops;
    call.writer = std::make_unique<LogWriter>();
    const QString path = call.options.value(QStringLiteral("--out"));
    const bool toFile = call.options.contains(QStringLiteral("--out"));
    if (!(toFile ? call.writer->createAt(path) : call.writer->toStandardOutput()))
        return call.cannotWrite(toFile ? QStringLiteral("\"%1\"").arg(path) : QStringLiteral("the output"),
                                call.writer->errorText());
    return Done;
}

// Ctrl+C and SIGTERM end a log at once, with its output complete: the handler
// only writes to a pipe that the wait between two steps watches, so that a
// signal just before the wait is not lost.
int interruptPipe[2] = {-1, -1};

void interrupt(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

// False when interrupted.
bool waitUninterrupted(int ms)
{
    QElapsedTimer clock;
    clock.start();
    pollfd watched{interruptPipe[0], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, static_cast<int>(qMax<qint64>(0, ms - clock.elapsed())));
        if (ready > 0)
            return false;
        if (ready == 0 || errno != EINTR)
            return true;
    }
}

// Volts and amperes of the conditions are held against what may be set now,
// as a set is.
int logCommand(Call &call)
{
    const int stops = stopConditionsOf(call, setLimitsNow(*call.link));
    if (stops != Done)
        return stops;
    int periodMs = 0;
    periodOf(call, &periodMs);
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return call.fail(CannotWrite, QStringLiteral("cannot make a pipe: %1").arg(qt_error_string(errno)));
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);

    LogRun run(call.link, std::move(call.writer), periodMs, call.stops);
    LogStep step = run.step();
    while (step.end == LogEnd::Running && waitUninterrupted(step.msToNext))
        step = run.step();
    const bool complete = run.finish();
    if (step.end == LogEnd::CannotWrite || !complete)
        return call.cannotWrite(outputName(run.writer()), run.writer().errorText());
    call.err << run.endText() << '\n';
    if (step.outputOff == SwitchOutcome::Refused)
        return call.fail(NotConfirmed, QStringLiteral("the supply's output did not switch off"));
    if (step.outputOff == SwitchOutcome::NoAnswer)
        return call.noReading();
    return Done;
}

int prepareServe(Call &call)
{
    for (const QString &option : {QStringLiteral("--listen"), QStringLiteral("--http")}) {
        if (!call.options.contains(option))
            continue;
        const std::optional<ListenAddress> listen = parseListenAddress(call.options.value(option));
        if (!listen)
            return call.usageError(QStringLiteral("not [ADDR:]PORT: \"%1\"").arg(call.options.value(option)));
        if (option == QLatin1String("--listen"))
            call.listen = *listen;
        else
            call.web.listen = *listen;
    }
    call.web.watchOnly = call.options.contains(QStringLiteral("--http-watch-only"));
    if (call.web.watchOnly && !call.web.listen)
        return call.usageError(QStringLiteral("--http-watch-only without --http"));
    return Done;
}

int serveCommand(Call &call)
{
    return serve(*call.link, *call.direct, call.port, call.listen, call.web, call.out, call.err);
}

struct Command
{
    const char *name;
    // The arguments it takes, before its options.
    int count;
    // The options it takes, each with a value, in any order (and its flags).
    const char *options;
    std::function<int(Call &)> run;
    // Before the port is opened: the arguments checked, files read or made;
    // Done, or the status of a failure it has told.
    std::function<int(Call &)> prepare;
    // The options it takes without a value.
    const char *flags = "";
    // It must hold the port itself: never through its owner or a server.
    bool holdsPort = false;
    // It goes on when the unit does not answer yet (one still starting up,
    // or switched off), and asks for its identity again on its own.
    bool waitsForTheUnit = false;
};

const Command commands[] = {
    {"identify", 0, "", identify, nullptr},
    {"status", 0, "", status, nullptr},
    {"read", 0, "", read, nullptr},
    {"set-voltage", 1, "", [](Call &c) { return setValue(c, true); }, numberFromZero},
    {"set-current", 1, "", [](Call &c) { return setValue(c, false); }, numberFromZero},
    {"output", 1, "", [](Call &c) { return switchFunction(c, SupplySwitch::Output, "output"); }, onOrOff},
    {"ovp", 1, "",
     [](Call &c) { return switchFunction(c, SupplySwitch::OverVoltageProtection, "over-voltage protection"); },
     onOrOff},
    {"ocp", 1, "",
     [](Call &c) { return switchFunction(c, SupplySwitch::OverCurrentProtection, "over-current protection"); },
     onOrOff},
    {"beep", 1, "", [](Call &c) { return switchFunction(c, SupplySwitch::Beep, "beeper"); }, onOrOff},
    {"save", 1, "", [](Call &c) { return memory(c, &SupplyLink::SaveMemory, true); }, memoryNumber},
    {"recall", 1, "", [](Call &c) { return memory(c, &SupplyLink::RecallMemory, false); }, memoryNumber},
    {"play", 1, "--step", play, preparePlay},
    {"log", 0,
     "--period --duration --out --stop-current-below --stop-voltage-above --stop-voltage-below --stop-charge "
     "--stop-energy",
     logCommand, prepareLog, "--output-off-at-stop"},
    {"serve", 0, "--listen --http", serveCommand, prepareServe, "--http-watch-only", true, true},
};

// The command's arguments, then its options with their values; false when
// the words do not fit the command.
bool takeWords(const Command &command, const QStringList &words, Call *call)
{
    if (words.size() < command.count)
        return false;
    call->arguments = words.mid(0, command.count);
    const QStringList known = QString::fromLatin1(command.options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList flags = QString::fromLatin1(command.flags).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = command.count; i < words.size();) {
        const QString &word = words.at(i);
        if (call->options.contains(word))
            return false;
        if (flags.contains(word)) {
            call->options.insert(word, QString());
            ++i;
            continue;
        }
        if (!known.contains(word) || i + 1 >= words.size())
            return false;
        call->options.insert(word, words.at(i + 1));
        i += 2;
    }
    return true;
}

// Where the command goes: a port of this machine, or a server over TCP.
struct Target
{
    QString port = portName(1);
    std::optional<RemoteAddress> remote;
    std::optional<StatedRating> rating;
};

// How long a connection to an owner or a server may take to be made.
const int connectWaitMs = 5000;

int runCommand(const Command &command, Call &call, const Target &target)
{
    if (command.prepare) {
        const int prepared = command.prepare(call);
        if (prepared != Done)
            return prepared;
    }
    SerialHandler direct;
    std::unique_ptr<RemoteLink> remote;
    if (target.remote && command.holdsPort)
        return call.usageError(QStringLiteral("%1 holds a port of this machine: not with --remote").arg(call.name));
    if (!target.remote)
        sayRuntimeFolderRefused(call.err);
    if (target.remote) {
        const RemoteAddress address = *target.remote;
        remote = std::make_unique<RemoteLink>(
            [address](QString *error) { return tcpConnection(address.host, address.port, connectWaitMs, error); });
        if (!remote->Connect())
            return call.fail(PortFailed,
                             QStringLiteral("cannot reach \"%1:%2\": %3")
                                 .arg(address.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address.host)
                                                                              : address.host)
                                 .arg(address.port)
                                 .arg(remote->ConnectError()));
        call.link = remote.get();
        call.remote = remote.get();
        call.ownerName = QStringLiteral("%1:%2")
                             .arg(address.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address.host)
                                                                          : address.host)
                             .arg(address.port);
    } else if (direct.OpenPortNamed(target.port)) {
        call.link = &direct;
        call.direct = &direct;
        // The user's word on a unit the family table does not know: the
        // settings' ratings by identity, and --rating for the unit found now.
        ConfigVar settings;
        direct.SetStatedRatings(readStatedRatings(settings));
        if (target.rating)
            direct.StateRatingOfNextUnknown(*target.rating);
    } else {
        // A port held by one of ours is reached through its owner, which
        // answers on a socket named after the device.
        const QString socket = ownerSocketPath(target.port);
        remote = std::make_unique<RemoteLink>(
            [socket](QString *error) { return localConnection(socket, connectWaitMs, error); });
        if (command.holdsPort || socket.isEmpty() || !remote->Connect()) {
            const std::optional<PortHolder> holder = portHolder(target.port);
            const QString why = portInUse(direct.port(), holder) ? QStringLiteral("it is ") + portInUseText(holder)
                                                                 : direct.port().errorString();
            return call.fail(PortFailed, QStringLiteral("cannot open the port \"%1\": %2").arg(target.port, why));
        }
        call.link = remote.get();
        call.remote = remote.get();
        call.ownerName = target.port;
    }
    if (target.rating && !call.direct)
        call.err << "voltiqon-cli: --rating not applied: the program that holds the port keeps its own settings\n";
    call.port = target.port;
    // The unit tells its model, its ratings and its line dialect; only a whole
    // identity names them.
    if (!call.link->Identify()) {
        if (!command.waitsForTheUnit)
            return call.link->SupplyAnswering()
                ? call.fail(NoAnswer, QStringLiteral("the supply's identity did not come whole"))
                : call.noAnswer();
        call.err << "voltiqon-cli: the supply did not tell its identity yet; asking again once a second\n";
        call.err.flush();
    }
    return command.run(call);
}

int dispatch(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Call call(out, err);
    QStringList words = arguments;
    if (words.contains(QStringLiteral("--help"))) {
        out << usage;
        return Done;
    }
    if (words.contains(QStringLiteral("--version"))) {
        out << "voltiqon-cli " << QCoreApplication::applicationVersion() << '\n';
        return Done;
    }
    Target target;
    bool portGiven = false;
    while (words.value(0) == QLatin1String("--port") || words.value(0) == QLatin1String("--remote")
           || words.value(0) == QLatin1String("--rating")) {
        const QString option = words.at(0);
        if (words.size() < 2)
            return call.usageError(option == QLatin1String("--port") ? QStringLiteral("--port needs a name")
                                       : option == QLatin1String("--rating")
                                       ? QStringLiteral("--rating needs VOLTS,AMPS")
                                       : QStringLiteral("--remote needs HOST:PORT"));
        const QString value = words.at(1);
        words = words.mid(2);
        if (option == QLatin1String("--rating")) {
            if (target.rating)
                return call.usageError(QStringLiteral("--rating given twice"));
            target.rating = parseStatedRating(value);
            if (!target.rating)
                return call.usageError(QStringLiteral("not a rating VOLTS,AMPS above 0 and at most %1,%2: \"%3\"")
                                           .arg(generalText(MostStatedVolts), generalText(MostStatedAmps), value));
            continue;
        }
        if (option == QLatin1String("--port")) {
            if (portGiven)
                return call.usageError(QStringLiteral("--port given twice"));
            portGiven = true;
            target.port = resolvePortName(value);
            if (target.port.isEmpty())
                return call.usageError(QStringLiteral("no such port name: \"%1\"").arg(value));
            continue;
        }
        RemoteAddress address;
        if (target.remote)
            return call.usageError(QStringLiteral("--remote given twice"));
        if (!parseRemoteAddress(value, &address))
            return call.usageError(QStringLiteral("not HOST:PORT or [IPv6]:PORT: \"%1\"").arg(value));
        target.remote = address;
    }
    if (portGiven && target.remote)
        return call.usageError(QStringLiteral("--remote and --port together"));
    if (words.isEmpty())
        return call.usageError(QStringLiteral("no command"));
    if (words.first() == QLatin1String("list")) {
        if (target.remote)
            return call.usageError(QStringLiteral("list lists the ports of this machine: not with --remote"));
        return listPorts(words.mid(1) + (portGiven ? QStringList{target.port} : QStringList()), out, err);
    }

    call.name = words.takeFirst();
    for (const Command &command : commands) {
        if (call.name != QLatin1String(command.name))
            continue;
        if (!takeWords(command, words, &call))
            return call.wrongArguments();
        return runCommand(command, call, target);
    }
    return call.usageError(QStringLiteral("unknown command \"%1\"").arg(call.name));
}

} // namespace

void sayRuntimeFolderRefused(QTextStream &err)
{
    const QString refusal = runtimeFolderRefusal();
    if (!refusal.isEmpty())
        err << "voltiqon-cli: " << runtimeFolderRefusedText(refusal) << '\n' << Qt::flush;
}

// A script that reads the output must never take a write that failed (a full
// disk, a closed pipe) for a result.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // A reader that went away (`| head`) is an output that cannot be
    // written: said with status 5, not a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const int status = dispatch(arguments, out, err);
    out.flush();
    const auto *device = qobject_cast<const QFileDevice *>(out.device());
    if (out.status() == QTextStream::Ok && (!device || device->error() == QFileDevice::NoError))
        return status;
    err << "voltiqon-cli: cannot write the output: "
        << (device ? device->errorString() : QStringLiteral("the stream failed")) << '\n';
    return CannotWrite;
}

} // namespace cli
