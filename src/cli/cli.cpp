// The commands of voltiqon-cli: the arguments checked before anything is
// sent, the port opened, one function per command, and the exit status.

#include "cli/cli.h"

#include "core/link/commandtext.h"
#include "core/link/serialhandler.h"
#include "core/link/unitmodels.h"
#include "core/sequences/logfile.h"
#include "core/sequences/logsession.h"
#include "core/sequences/sequencefile.h"
#include "core/sequences/tablefill.h"
#include "core/shell/displaytext.h"
#include "core/shell/numbertext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <csignal>
#include <functional>
#include <limits>

namespace cli {

namespace {

const int defaultStepMs = 1000;

const char usage[] = R"(Usage: voltiqon-cli [--port NAME] COMMAND [ARGUMENTS]

Remote control of a bench power supply over its serial line.

Commands:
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
  play FILE [--step MS] set the voltages of a sequence file row by row, each step
                        at least MS apart (default 1000)
  log [--period MS|max] [--duration SECONDS] [--out FILE]
                        log time, voltage, current and power, one CSV row per
                        sample, to standard output or FILE, every second (default),
                        every MS or as fast as the line allows, until SECONDS have
                        passed or Ctrl+C

Options:
  --port NAME           "korad" (the default), "COM2" to "COM16", or the path of a
                        serial device such as /dev/ttyACM0
  --help                print this help
  --version             print the version

Exit status: 0 done; 1 the supply refused or did not confirm a set; 2 a usage
error or a value out of range (nothing sent); 3 the port cannot be opened;
4 the supply did not answer.
)";

// What one command needs: the open link, its arguments, and where to write.
struct Call
{
    SerialHandler &link;
    QStringList arguments;
    QTextStream &out;
    QTextStream &err;

    int fail(int status, const QString &what) const
    {
        err << "voltiqon-cli: " << what << '\n';
        return status;
    }
    int noAnswer() const { return fail(NoAnswer, QStringLiteral("the supply did not answer")); }
    // A reply came but was no reading of the request: another form, a part.
    int noReading() const
    {
        if (!link.SupplyAnswering())
            return noAnswer();
        return fail(NoAnswer, QStringLiteral("the supply's reply was no reading"));
    }
};

bool knownPort(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return true;
    for (int number = 1; number <= 16; ++number) {
        if (name == portName(number))
            return true;
    }
    return false;
}

// A value for the supply: a finite number within 0..limit, read as the window reads it.
bool valueInRange(const QString &text, double limit, double *value)
{
    return parseNumber(text, value) && *value >= 0.0 && *value <= limit;
}

int identify(const Call &call)
{
    call.out << call.link.Unit().identity << '\n' << modelText(call.link.Unit()) << '\n';
    return Done;
}

int status(const Call &call)
{
    const std::optional<unsigned char> byte = call.link.ReadStatus();
    if (!byte)
        return call.noReading();
    call.out << statusText(static_cast<char>(*byte)) << '\n';
    return Done;
}

int read(const Call &call)
{
    const std::optional<double> volts = call.link.ReadVoltage();
    if (!volts)
        return call.noReading();
    const std::optional<double> amps = call.link.ReadCurrent();
    if (!amps)
        return call.noReading();
    call.out << readingLine(*volts, *amps) << '\n';
    return Done;
}

int setValue(const Call &call, bool voltage)
{
    const double limit = voltage ? call.link.WireLimitVolts() : call.link.WireLimitAmps();
    double value = 0.0;
    if (!valueInRange(call.arguments.value(0), limit, &value)) {
        return call.fail(UsageError,
                         QStringLiteral("not a number from 0 to %1: \"%2\"").arg(limit).arg(call.arguments.value(0)));
    }
    const bool confirmed = voltage ? call.link.SetVoltage(value) : call.link.SetCurrent(value);
    if (confirmed)
        return Done;
    if (!call.link.SupplyAnswering())
        return call.noAnswer();
    return call.fail(NotConfirmed,
                     QStringLiteral("the supply did not confirm %1")
                         .arg(voltage ? voltageSetCommand(value) : currentSetCommand(value)));
}

// Switches one of the supply's functions and checks its bit in the status.
int switchFunction(const Call &call, SupplySwitch which, const char *what)
{
    const QString state = call.arguments.value(0);
    const bool on = state == QLatin1String("on");
    if (call.link.SwitchConfirmed(which, on))
        return Done;
    if (!call.link.SupplyAnswering())
        return call.noAnswer();
    return call.fail(NotConfirmed, QStringLiteral("the supply's %1 did not switch %2").arg(what, state));
}

// Stores or recalls a memory; the supply confirms nothing, but must answer.
int memory(const Call &call, bool (SerialHandler::*command)(int))
{
    (call.link.*command)(call.arguments.value(0).toInt());
    return call.link.ReadStatus() ? Done : call.noReading();
}

bool onOrOff(const QStringList &arguments)
{
    return arguments.at(0) == QLatin1String("on") || arguments.at(0) == QLatin1String("off");
}

bool memoryNumber(const QStringList &arguments)
{
    bool whole = false;
    const int number = arguments.at(0).toInt(&whole);
    return whole && number >= 1 && number <= SerialHandler::memories;
}

// The step of play: whole milliseconds, up to a day.
bool stepOf(const QStringList &arguments, int *stepMs)
{
    *stepMs = defaultStepMs;
    if (arguments.size() < 3)
        return true;
    double step = 0.0;
    if (!parseNumber(arguments.at(2), &step) || step < 0.0 || step > 86400000.0 || step != int(step))
        return false;
    *stepMs = int(step);
    return true;
}

// What is wrong with play's arguments, before the port is touched.
QString playProblem(const QStringList &arguments)
{
    QStringList cells;
    int rows = 0;
    int stepMs = 0;
    if (!readSequenceFileAt(arguments.at(0), &cells, std::numeric_limits<double>::max(), &rows))
        return QStringLiteral("not a sequence file: \"%1\"").arg(arguments.at(0));
    if (!stepOf(arguments, &stepMs))
        return QStringLiteral("not a step in ms: \"%1\"").arg(arguments.at(2));
    return QString();
}

int play(const Call &call)
{
    QStringList cells;
    int rows = 0;
    int stepMs = 0;
    if (!readSequenceFileAt(call.arguments.at(0), &cells, call.link.RatedVolts(), &rows)
        || !stepOf(call.arguments, &stepMs))
        return call.fail(UsageError, playProblem(call.arguments));

    QElapsedTimer clock;
    clock.start();
    for (int row = 1; row <= rows; ++row) {
        const qint64 due = qint64(row - 1) * stepMs;
        if (clock.elapsed() < due)
            QThread::msleep(static_cast<unsigned long>(due - clock.elapsed()));
        const double volts = playableVolts(parseDecimal(cells.at(row - 1)), call.link.RatedVolts());
        if (call.link.SetVoltage(volts))
            continue;
        if (!call.link.SupplyAnswering())
            return call.noAnswer();
        return call.fail(
            NotConfirmed,
            QStringLiteral("the supply did not confirm row %1, %2").arg(row).arg(voltageSetCommand(volts)));
    }
    return Done;
}

std::atomic<bool> interrupted{false};

void interrupt(int)
{
    interrupted = true;
}

// log: samples until the duration has passed or Ctrl+C, with the file
// complete either way.
int logCommand(const QString &port, const QStringList &words, QTextStream &err)
{
    const auto usageError = [&](const QString &what) {
        err << "voltiqon-cli: " << what << " (see voltiqon-cli --help)\n";
        return UsageError;
    };
    int periodMs = 1000;
    double durationS = 0.0;
    QString out;
    for (int i = 0; i < words.size(); i += 2) {
        const QString option = words.at(i);
        if (i + 1 >= words.size())
            return usageError(QStringLiteral("%1 needs a value").arg(option));
        const QString value = words.at(i + 1);
        double number = 0.0;
        if (option == QLatin1String("--period")) {
            if (value == QLatin1String("max"))
                periodMs = 0;
            else if (parseNumber(value, &number) && number >= 1.0 && number <= 86400000.0 && number == int(number))
                periodMs = int(number);
            else
                return usageError(QStringLiteral("not a period in ms: \"%1\"").arg(value));
        } else if (option == QLatin1String("--duration")) {
            if (!parseNumber(value, &number) || number <= 0.0 || number > 1e9)
                return usageError(QStringLiteral("not a duration in s: \"%1\"").arg(value));
            durationS = number;
        } else if (option == QLatin1String("--out")) {
            out = value;
        } else {
            return usageError(QStringLiteral("wrong arguments for log"));
        }
    }

    SerialHandler link;
    if (!link.OpenPortNamed(port)) {
        err << "voltiqon-cli: cannot open the port \"" << port << "\"\n";
        return PortFailed;
    }
    if (!link.Identify()) {
        err << "voltiqon-cli: the supply did not answer\n";
        return NoAnswer;
    }
    LogWriter writer;
    if (!(out.isEmpty() ? writer.toStandardOutput() : writer.createAt(out))) {
        err << "voltiqon-cli: cannot write \"" << out << "\"\n";
        return PortFailed;
    }
    interrupted = false;
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    LogSession session(&link, periodMs);
    QElapsedTimer clock;
    clock.start();
    while (!interrupted && (durationS <= 0.0 || clock.elapsed() < durationS * 1000.0)) {
        writer.add(session.sample());
        if (!writer.flushIfDue()) {
            err << "voltiqon-cli: cannot write \"" << writer.fileName() << "\"\n";
            return PortFailed;
        }
        // Sleeps in short steps, so that Ctrl+C ends a slow log at once.
        const int wait = session.msToNext();
        QElapsedTimer slept;
        slept.start();
        while (!interrupted && slept.elapsed() < wait)
            QThread::msleep(static_cast<unsigned long>(qMin<qint64>(wait - slept.elapsed(), 100)));
    }
    if (!writer.close()) {
        err << "voltiqon-cli: cannot write \"" << writer.fileName() << "\"\n";
        return PortFailed;
    }
    return Done;
}

struct Command
{
    const char *name;
    // The arguments it takes: exactly `count`, or `count` and an option of its own.
    int count;
    const char *option;
    std::function<int(const Call &)> run;
    // Checked before anything is sent.
    std::function<bool(const QStringList &)> valid;
    // What is wrong with the arguments, found before the port is opened; a
    // value's range waits for the unit's model.
    std::function<QString(const QStringList &)> problem = nullptr;
};

QString notANumber(const QStringList &arguments)
{
    double value = 0.0;
    if (parseNumber(arguments.at(0), &value) && value >= 0.0)
        return QString();
    return QStringLiteral("not a number from 0: \"%1\"").arg(arguments.at(0));
}

const Command commands[] = {
    {"identify", 0, nullptr, identify, nullptr},
    {"status", 0, nullptr, status, nullptr},
    {"read", 0, nullptr, read, nullptr},
    {"set-voltage", 1, nullptr, [](const Call &c) { return setValue(c, true); }, nullptr, notANumber},
    {"set-current", 1, nullptr, [](const Call &c) { return setValue(c, false); }, nullptr, notANumber},
    {"output", 1, nullptr, [](const Call &c) { return switchFunction(c, SupplySwitch::Output, "output"); }, onOrOff},
    {"ovp", 1, nullptr,
     [](const Call &c) { return switchFunction(c, SupplySwitch::OverVoltageProtection, "over-voltage protection"); },
     onOrOff},
    {"ocp", 1, nullptr,
     [](const Call &c) { return switchFunction(c, SupplySwitch::OverCurrentProtection, "over-current protection"); },
     onOrOff},
    {"beep", 1, nullptr, [](const Call &c) { return switchFunction(c, SupplySwitch::Beep, "beeper"); }, onOrOff},
    {"save", 1, nullptr, [](const Call &c) { return memory(c, &SerialHandler::SaveMemory); }, memoryNumber},
    {"recall", 1, nullptr, [](const Call &c) { return memory(c, &SerialHandler::RecallMemory); }, memoryNumber},
    {"play", 1, "--step", play, nullptr, playProblem},
};

} // namespace

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const auto usageError = [&](const QString &what) {
        err << "voltiqon-cli: " << what << " (see voltiqon-cli --help)\n";
        return UsageError;
    };
    QStringList words = arguments;
    if (words.contains(QStringLiteral("--help"))) {
        out << usage;
        return Done;
    }
    if (words.contains(QStringLiteral("--version"))) {
        out << "voltiqon-cli " << QCoreApplication::applicationVersion() << '\n';
        return Done;
    }
    QString port = portName(1);
    if (words.value(0) == QLatin1String("--port")) {
        if (words.size() < 2)
            return usageError(QStringLiteral("--port needs a name"));
        port = words.at(1);
        words = words.mid(2);
        if (!knownPort(port))
            return usageError(QStringLiteral("no such port name: \"%1\"").arg(port));
    }
    if (words.isEmpty())
        return usageError(QStringLiteral("no command"));

    const QString name = words.takeFirst();
    for (const Command &command : commands) {
        if (name != QLatin1String(command.name))
            continue;
        const bool withOption = command.option && words.size() == command.count + 2
            && words.at(command.count) == QLatin1String(command.option);
        if (words.size() != command.count && !withOption)
            return usageError(QStringLiteral("wrong arguments for %1").arg(name));
        if (command.valid && !command.valid(words))
            return usageError(QStringLiteral("wrong arguments for %1").arg(name));

        // A value that is no number is refused before the port is touched;
        // one above the unit's rating once the unit has told its model.
        const QString problem = command.problem ? command.problem(words) : QString();
        if (!problem.isEmpty())
            return usageError(problem);
        SerialHandler link;
        if (!link.OpenPortNamed(port)) {
            err << "voltiqon-cli: cannot open the port \"" << port << "\"\n";
            return PortFailed;
        }
        const Call call{link, words, out, err};
        // The unit tells its model, its ratings and its line dialect; only a
        // whole identity names them.
        if (!link.Identify())
            return link.SupplyAnswering()
                ? call.fail(NoAnswer, QStringLiteral("the supply's identity did not come whole"))
                : call.noAnswer();
        return command.run(call);
    }
    if (name == QLatin1String("log"))
        return logCommand(port, words, err);
    return usageError(QStringLiteral("unknown command \"%1\"").arg(name));
}

} // namespace cli
