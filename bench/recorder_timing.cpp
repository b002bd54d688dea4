// The current recorder keeping time: 300 samples at "50ms" against the
// emulator pacing like the real line. Reports the recording's duration from
// Start to the last sample against 300 sample times of 50 ms and the last
// reading's bytes on the wire (goal: within 1 %), and the largest gap between
// two samples as the supply saw them.

#include "benchstand.h"
#include "report.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

int main(int argc, char *argv[])
{
    BenchStand stand(argc, argv);
    if (!stand.connectLoaded())
        return 1;
    hmi &window = stand.window();
    SupplyEmulator &emulator = stand.bench->supply.emulator;
    window.ui.comboBox_currenttime->setCurrentIndex(0); // "50ms"

    QElapsedTimer clock;
    qint64 lastSampleNs = 0;
    QObject::connect(window.currentTimer, &QTimer::timeout, [&] { lastSampleNs = clock.nsecsElapsed(); });
    emulator.clearTranscript();
    clock.start();
    window.ui.Button_Draw->click();
    BenchStand::runUntil([&] { return !window.currentTimer->isActive(); }, 60000);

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
    reportExchangeRow(QStringLiteral("recorder, %1 samples at \"50ms\", Start to last sample").arg(samples),
                      lastSampleNs / 1e6, wireMs(6 + 5), 300 * 50.0, 1);
    reportExchangeRow(QStringLiteral("recorder, longest gap between samples"), largestGap, 0.0, 50.0);
    return 0;
}
