// The current recorder keeping time: 300 samples at "50ms" against the
// emulator pacing like the real line. Prints the recording's duration from
// Start to the last sample against the nominal 15 s, and the largest gap
// between two samples as the supply saw them.

#include "shell/hmi.h"
#include "supplyemulator.h"
#include "windowstand.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

int main(int argc, char *argv[])
{
    WindowStand stand(argc, argv);
    if (!stand.connect())
        return 1;
    hmi &window = *stand.window;
    SupplyEmulator &emulator = *stand.emulator;
    SupplyState load;
    load.setVoltage = 5.0;
    load.setCurrent = 1.0;
    load.outputOn = true;
    emulator.setState(load);
    window.ui.comboBox_currenttime->setCurrentIndex(0); // "50ms"

    QElapsedTimer clock;
    qint64 lastSampleNs = 0;
    QObject::connect(window.currentTimer, &QTimer::timeout, [&] { lastSampleNs = clock.nsecsElapsed(); });
    emulator.clearTranscript();
    clock.start();
    window.ui.Button_Draw->click();
    while (window.currentTimer->isActive() && clock.elapsed() < 60000)
        stand.application->processEvents(QEventLoop::WaitForMoreEvents, 50);

    double largestGap = 0.0;
    double previous = -1.0;
    int samples = 0;
    for (const TranscriptEntry &entry : emulator.transcript()) {
        if (entry.command != "IOUT1?")
            continue;
        if (previous >= 0.0)
            largestGap = std::max(largestGap, entry.timeMs - previous);
        previous = entry.timeMs;
        ++samples;
    }
    const double duration = lastSampleNs / 1e6;
    QTextStream out(stdout);
    out << "Current recorder, 300 samples at \"50ms\", emulator at 9600 baud\n";
    out << QStringLiteral("%1 %2 %3 %4\n").arg("figure", -22).arg("measured", 12).arg("ideal", 12).arg("ratio", 7);
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg("duration", -22)
               .arg(QStringLiteral("%1 ms").arg(duration, 0, 'f', 1), 12)
               .arg(QStringLiteral("%1 ms").arg(15000.0, 0, 'f', 1), 12)
               .arg(duration / 15000.0, 7, 'f', 4);
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg("largest sample gap", -22)
               .arg(QStringLiteral("%1 ms").arg(largestGap, 0, 'f', 2), 12)
               .arg(QStringLiteral("%1 ms").arg(50.0, 0, 'f', 2), 12)
               .arg(largestGap / 50.0, 7, 'f', 4);
    out << QStringLiteral("%1 %2\n").arg("samples the supply saw", -22).arg(samples, 12);
    out << (qAbs(duration / 15000.0 - 1.0) <= 0.01 ? "within 1 % of nominal\n" : "more than 1 % off nominal\n");
    return 0;
}
