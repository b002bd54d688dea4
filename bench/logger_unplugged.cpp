// A log at "max" while the supply is unplugged, in the window and in
// voltiqon-cli: the rows it writes a second, against the one a second it
// should (at "max" a row without values waits a second for the next), and
// the CPU it uses, against nothing, held to a budget of 1 % of a core. Both
// open the port again every 2 s meanwhile. The emulator paces like the line.

#include "benchstand.h"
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

#include <csignal>

#include <unistd.h>

namespace {

const int settleMs = 1500;
const int measureMs = 10000;
const double cpuBudgetPercent = 1.0;

qint64 linesIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

void report(const QString &who, double rowsPerSecond, double cpuPercent)
{
    reportRow(QStringLiteral("rows a second at \"max\" while unplugged, %1").arg(who), rowsPerSecond, 1.0,
              QStringLiteral("rows/s"));
    reportRow(QStringLiteral("CPU at \"max\" while unplugged, %1 (budget)").arg(who), cpuPercent, cpuBudgetPercent,
              QStringLiteral("%"));
}

} // namespace

int main(int argc, char *argv[])
{
    BenchStand stand(argc, argv);
    if (!stand.showAtWork())
        return 1;
    hmi &window = stand.window();
    SupplyEmulator &emulator = stand.bench->supply.emulator;

    window.ui.comboBox_LogPeriod->setCurrentIndex(0); // "max"
    window.ui.Button_LogStart->click();
    BenchStand::runFor(1000);
    emulator.hangUp();
    BenchStand::runFor(settleMs);
    const qint64 rowsBefore = window.logRun->writer().rows();
    const double cpuBefore = BenchStand::programCpuMs();
    QElapsedTimer clock;
    clock.start();
    BenchStand::runFor(measureMs);
    const double seconds = clock.elapsed() / 1000.0;
    report(QStringLiteral("window, %1").arg(BenchStand::platform()),
           (window.logRun->writer().rows() - rowsBefore) / seconds,
           (BenchStand::programCpuMs() - cpuBefore) / (seconds * 1000.0) * 100.0);
    window.ui.Button_LogStop->click();
    emulator.plugIn();
    stand.switchOnLoad();

    const QString out = QDir::current().filePath(QStringLiteral("unplugged.csv"));
    ToolProcess tool;
    tool.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/voltiqon-cli"),
        {QStringLiteral("log"), QStringLiteral("--period"), QStringLiteral("max"), QStringLiteral("--out"), out});
    if (!tool.waitForStarted())
        return 1;
    BenchStand::runFor(1000);
    emulator.hangUp();
    BenchStand::runFor(settleMs);
    const qint64 toolRowsBefore = linesIn(out);
    const double toolCpuBefore = BenchStand::processCpuMs(tool.processId());
    clock.restart();
    BenchStand::runFor(measureMs);
    const double toolSeconds = clock.elapsed() / 1000.0;
    const double toolCpu = BenchStand::processCpuMs(tool.processId()) - toolCpuBefore;
    report(QStringLiteral("voltiqon-cli"), (linesIn(out) - toolRowsBefore) / toolSeconds,
           toolCpu / (toolSeconds * 1000.0) * 100.0);
    ::kill(static_cast<pid_t>(tool.processId()), SIGINT);
    tool.waitForFinished(3000);
    QFile::remove(out);
    return 0;
}
