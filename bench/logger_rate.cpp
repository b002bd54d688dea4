// The logger on the window as users run it: its rate at "max" against the
// emulator pacing like the line, with a classic unit and with one of the line
// dialect (each sample is VOUT1? and IOUT1? with their replies: 22 bytes on
// the wire, 26 with line ends); the window's reaction time to input; the CPU
// of the program and the share of what the line allows that the log reaches,
// while it logs at "max", in five runs of each dialect; the same for
// voltiqon-cli's log; and the memory after 1,000 and after 1,000,000 samples
// (the emulator without pacing, so that a million samples take minutes, not
// hours), held against 10 MB.
//
// The CPU counts every thread of the program but the emulator's; the rate
// counts the samples that reached the supply, from its transcript, so that
// nothing of the run is read while its steps are under way on the line's
// thread. Other work on the machine slows the emulator's pacing as much as the
// program: the spread of the five runs is printed with each figure, and beside
// the CPU the median of a bare loop that makes the same exchanges with an
// emulator of its own at the same time (bareloop.h): the least any program
// could spend on this line then.
//
// Run with a number to take that many samples in place of a million.

#include "bareloop.h"
#include "benchstand.h"
#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/sequences/logrun.h"
#include "report.h"
#include "shell/hmi.h"
#include "support/toolprocess.h"
#include "support/windowbench.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

const int runs = 5;
const int settleMs = 1000;
const int measureMs = 6000;
const double cpuGoalPercent = 1.5;
const double rateGoal = 0.95;

// What one run at "max" cost and reached: CPU in % of one core, and the share
// of the samples the line's wire time allows.
struct LogFigures
{
    double cpuPercent = 0.0;
    double ofLine = 0.0;
    double bareCpuPercent = 0.0;
};

struct LogSpread
{
    std::vector<double> cpuPercent;
    std::vector<double> ofLine;
    std::vector<double> bareCpuPercent;
    void add(const LogFigures &figures)
    {
        cpuPercent.push_back(figures.cpuPercent);
        ofLine.push_back(figures.ofLine);
        bareCpuPercent.push_back(figures.bareCpuPercent);
    }
};

int sampleBytes(bool lineDialect)
{
    return lineDialect ? 26 : 22;
}

// A log that runs meanwhile, measured from settleMs after its start for
// measureMs: cpuMs() is the CPU of whoever logs.
template <typename CpuMs>
LogFigures measureRunningLog(SupplyEmulator &emulator, bool lineDialect, const BareLoop &bare, CpuMs cpuMs)
{
    BenchStand::runFor(settleMs);
    emulator.clearTranscript();
    const double cpuBefore = cpuMs();
    const double bareBefore = bare.cpuMs();
    QElapsedTimer clock;
    clock.start();
    BenchStand::runFor(measureMs);
    const double cpu = cpuMs() - cpuBefore;
    const double bareCpu = bare.cpuMs() - bareBefore;
    const double elapsed = clock.elapsed();
    int samples = 0;
    for (const std::string &command : emulator.commands())
        samples += command == "IOUT1?" ? 1 : 0;
    LogFigures figures;
    figures.cpuPercent = cpu / elapsed * 100.0;
    figures.bareCpuPercent = bareCpu / elapsed * 100.0;
    figures.ofLine = samples * wireMs(sampleBytes(lineDialect)) / elapsed;
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.empty() ? 0.0 : values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

void reportSpread(const QString &who, const LogSpread &spread)
{
    reportSpreadRow(QStringLiteral("CPU while logging at \"max\", %1 (a bare loop beside it: %2 %)")
                        .arg(who)
                        .arg(median(spread.bareCpuPercent), 0, 'f', 2),
                    spread.cpuPercent, cpuGoalPercent, true, QStringLiteral("%"));
    reportSpreadRow(QStringLiteral("rate at \"max\" of what the line allows, %1").arg(who), spread.ofLine, rateGoal,
                    false, QString(), 3);
}

// Resident memory of this process in MiB, from /proc.
double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The link lives on the line's thread: the unit is asked there, in turn with
// the poll, so that the link learns the dialect it now speaks.
void identifyAgain(hmi &window)
{
    window.line->run(
        &window, [](SupplyLink &link) { link.Identify(); }, [] {});
    window.line->finish();
}

void startLog(hmi &window)
{
    window.ui.comboBox_LogPeriod->setCurrentIndex(0); // "max"
    window.ui.Button_LogStart->click();
}

} // namespace

int main(int argc, char *argv[])
{
    const long manySamples = argc > 1 ? std::atol(argv[argc - 1]) : 1000000;
    BenchStand stand(argc, argv);
    if (!stand.showAtWork())
        return 1;
    hmi &window = stand.window();
    SupplyEmulator &emulator = stand.bench->supply.emulator;
    BareLoop bare;

    for (const bool lineDialect : {false, true}) {
        EmulatorOptions options = emulator.options();
        options.lineDialect = lineDialect;
        emulator.setOptions(options);
        identifyAgain(window);
        startLog(window);
        BenchStand::runFor(10000);
        const double rate = window.logRun->rate();
        window.ui.Button_LogStop->click();
        reportExchangeRow(QStringLiteral("logger at \"max\", %1: ms a sample (%2 samples/s)")
                              .arg(lineDialect ? QStringLiteral("line dialect") : QStringLiteral("classic"))
                              .arg(rate, 0, 'f', 1),
                          1000.0 / rate, wireMs(lineDialect ? 26 : 22), 0.0);
    }

    EmulatorOptions classic = emulator.options();
    classic.lineDialect = false;
    emulator.setOptions(classic);
    identifyAgain(window);
    startLog(window);
    BenchStand::reportReaction(QStringLiteral("logging at \"max\""), BenchStand::reactionTimes(10000));
    window.ui.Button_LogStop->click();

    if (!bare.start())
        return 1;
    for (const bool lineDialect : {false, true}) {
        EmulatorOptions options = emulator.options();
        options.lineDialect = lineDialect;
        emulator.setOptions(options);
        identifyAgain(window);
        LogSpread spread;
        for (int run = 0; run < runs; ++run) {
            startLog(window);
            spread.add(measureRunningLog(emulator, lineDialect, bare, &BenchStand::programCpuMs));
            window.ui.Button_LogStop->click();
        }
        reportSpread(
            QStringLiteral("window, %1, %2")
                .arg(lineDialect ? QStringLiteral("line dialect") : QStringLiteral("classic"), BenchStand::platform()),
            spread);
    }
    emulator.setOptions(classic);
    identifyAgain(window);

    // Memory: the same log, the emulator answering at once.
    classic.pacing = false;
    emulator.setOptions(classic);
    startLog(window);
    // The run is made on the line's thread and comes back as a queued call.
    BenchStand::runUntil(
        [&] {
            emulator.clearTranscript();
            return window.logRun && window.logRun->samples() >= 1000;
        },
        60000);
    const double afterThousand = residentMib();
    // The emulator runs in this process and keeps a transcript of every
    // command; it is emptied as the log goes, so that only the program's own
    // memory is counted.
    BenchStand::runUntil(
        [&] {
            emulator.clearTranscript();
            return window.logRun && window.logRun->samples() >= manySamples;
        },
        3600000);
    const double afterMany = residentMib();
    window.ui.Button_LogStop->click();
    reportRow(QStringLiteral("memory after %1 logged samples above that after 1,000 (budget)").arg(manySamples),
              afterMany - afterThousand, 10.0, QStringLiteral("MiB"));
    for (const QString &name : QDir(QStringLiteral("SupplyData")).entryList({QStringLiteral("Log_*.csv")}))
        QFile::remove(QStringLiteral("SupplyData/") + name);

    // voltiqon-cli's log at "max", a process of its own on the port the
    // window has let go.
    stand.bench->window.reset();
    classic.pacing = true;
    emulator.setOptions(classic);
    const QString out = QDir::current().filePath(QStringLiteral("tool.csv"));
    LogSpread tool;
    for (int run = 0; run < runs; ++run) {
        ToolProcess process;
        process.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/voltiqon-cli"),
            {QStringLiteral("log"), QStringLiteral("--period"), QStringLiteral("max"), QStringLiteral("--out"), out});
        if (!process.waitForStarted())
            return 1;
        const qint64 pid = process.processId();
        tool.add(measureRunningLog(emulator, false, bare, [pid] { return BenchStand::processCpuMs(pid); }));
        ::kill(static_cast<pid_t>(pid), SIGINT);
        process.waitForFinished(3000);
        QFile::remove(out);
    }
    reportSpread(QStringLiteral("voltiqon-cli, classic"), tool);
    return 0;
}
