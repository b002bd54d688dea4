// The log's pace at a period, against the emulator pacing like the real line,
// the run driven as voltiqon-cli drives it: the mean time from one sample to
// the next against the period asked for, or against the line's own time for
// a sample (VOUT1? and IOUT1? with their replies, 22 bytes on the wire) where
// that is longer.

#include "core/link/serialhandler.h"
#include "core/sequences/logrun.h"
#include "privatedev.h"
#include "report.h"
#include "supplyemulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <memory>

int main(int argc, char *argv[])
{
    enterPrivateDev(argc, argv);
    QCoreApplication application(argc, argv);

    EmulatorOptions options; // pacing on, as the real line
    SupplyEmulator emulator(options);
    if (!emulator.start() || !emulator.linkAs("/dev/korad")) {
        QTextStream(stderr) << "cannot start the supply emulator\n";
        return 1;
    }
    SerialHandler link;
    if (!link.OpenPort(1) || !link.Identify()) {
        QTextStream(stderr) << "cannot reach the supply emulator as korad\n";
        return 1;
    }

    const QString path = QDir::temp().filePath(QStringLiteral("voltiqon-bench-periods.csv"));
    const double seconds = 10.0;
    for (const int periodMs : {20, 30, 100}) {
        auto writer = std::make_unique<LogWriter>();
        if (!writer->createAt(path)) {
            QTextStream(stderr) << "cannot write " << path << '\n';
            return 1;
        }
        StopConditions conditions;
        conditions.time = {true, seconds};
        LogRun run(&link, std::move(writer), periodMs, conditions);
        for (LogStep step = run.step(); step.end == LogEnd::Running; step = run.step())
            QThread::msleep(static_cast<unsigned long>(step.msToNext));
        run.finish();
        const double sampleWireMs = wireMs(22);
        reportExchangeRow(QStringLiteral("log at --period %1: ms from one sample to the next (%2 samples/s)")
                              .arg(periodMs)
                              .arg(run.samples() / seconds, 0, 'f', 1),
                          seconds * 1000.0 / run.samples(), sampleWireMs, qMax(0.0, periodMs - sampleWireMs));
    }
    QFile::remove(path);
    return 0;
}
