// The logger on the window as users run it: its rate at "max" against the
// emulator pacing like the line, with a classic unit and with one of the line
// dialect (each sample is VOUT1? and IOUT1? with their replies: 22 bytes on
// the wire, 26 with line ends); the window's reaction time to input and the
// program's CPU while it logs at "max"; and the memory after 1,000 and after
// 1,000,000 samples (the emulator without pacing, so that a million samples
// take minutes, not hours), held against 10 MB.
//
// Run with a number to take that many samples in place of a million.

#include "benchstand.h"
#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/sequences/logrun.h"
#include "report.h"
#include "shell/hmi.h"
#include "support/windowbench.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <cstdlib>

namespace {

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
    const double cpuBefore = BenchStand::programCpuMs();
    QElapsedTimer clock;
    clock.start();
    BenchStand::runFor(10000);
    const double cpu = (BenchStand::programCpuMs() - cpuBefore) / clock.elapsed() * 100.0;
    window.ui.Button_LogStop->click();
    reportRow(QStringLiteral("CPU while logging at \"max\", %1 (budget)").arg(BenchStand::platform()), cpu, 10.0,
              QStringLiteral("%"));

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
    return 0;
}
