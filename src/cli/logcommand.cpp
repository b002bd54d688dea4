// voltiqon-cli log: its options and stop conditions checked, its output made
// before the port is opened, and the log run driven between waits that
// Ctrl+C and SIGTERM cut short.

#include "cli/logcommand.h"

#include "cli/call.h"
#include "cli/cli.h"
#include "core/link/setlimits.h"
#include "core/link/switchcheck.h"
#include "core/sequences/logrun.h"
#include "core/sequences/stopconditions.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

const int defaultPeriodMs = 1000;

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

} // namespace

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

} // namespace cli
