// The charge and the energy a log run sums, against the exact values: 60 s at
// "max" of a constant 0.5 A at 5 V (the emulator's 10 ohm load), with the
// emulator pacing like the real line, the run driven as voltiqon-cli drives
// it. The sums cover the time from the first sample to the last, so they fall
// short of the exact values by the moments before the first sample and after
// the last one.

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

namespace {

const double seconds = 60.0;
const double amps = 0.5;
const double volts = 5.0;

} // namespace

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
    SupplyState state;
    state.setVoltage = volts;
    state.setCurrent = 1.0;
    state.outputOn = true;
    emulator.setState(state);
    SerialHandler link;
    if (!link.OpenPort(1) || !link.Identify()) {
        QTextStream(stderr) << "cannot reach the supply emulator as korad\n";
        return 1;
    }

    const QString path = QDir::temp().filePath(QStringLiteral("voltiqon-bench-charge.csv"));
    auto writer = std::make_unique<LogWriter>();
    if (!writer->createAt(path)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return 1;
    }
    StopConditions conditions;
    conditions.time = {true, seconds};
    LogRun run(&link, std::move(writer), 0, conditions);
    for (LogStep step = run.step(); step.end == LogEnd::Running; step = run.step())
        QThread::msleep(static_cast<unsigned long>(step.msToNext));
    run.finish();
    QFile::remove(path);

    const auto figure = [&](const char *sum) {
        return QStringLiteral("%1 of %2 s at %3 A and %4 V at \"max\" (%5 samples)")
            .arg(QLatin1String(sum))
            .arg(seconds)
            .arg(amps)
            .arg(volts)
            .arg(run.samples());
    };
    reportRow(figure("charge"), run.sums().chargeAh(), amps * seconds / 3600.0, QStringLiteral("Ah"), 6);
    reportRow(figure("energy"), run.sums().energyWh(), volts * amps * seconds / 3600.0, QStringLiteral("Wh"), 6);
    return 0;
}
