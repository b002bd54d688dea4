// The current recorder keeping time: 300 samples at "50ms" against the
// emulator pacing like the real line. Reports the recording's duration from
// Start to the last sample against the nominal 15 s (goal: within 1 %), and
// the largest gap between two samples as the supply saw them.

#include "report.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "windowstand.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

int main(int argc, char *argv[])
{
    WindowStand stand(argc, argv);
    if (!stand.connect())
        return 1;
    hmi &window = *stand.window;
    SupplyEmulator &emulator = *stand.emulator;
    stand.switchOnLoad();
    window.ui.comboBox_currenttime->setCurrentIndex(0); // "50ms"

    QElapsedTimer clock;
    qint64 lastSampleNs = 0;
    QObject::connect(window.currentTimer, &QTimer::timeout, [&] { lastSampleNs = clock.nsecsElapsed(); });
    emulator.clearTranscript();
    clock.start();
    window.ui.Button_Draw->click();
    WindowStand::runUntil([&] { return !window.currentTimer->isActive(); }, 60000);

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
    reportRow(QStringLiteral("recorder, %1 samples at \"50ms\", Start to last sample").arg(samples), lastSampleNs / 1e6,
              15000.0, QStringLiteral("ms"), 1);
    reportRow(QStringLiteral("recorder, longest gap between samples"), largestGap, 50.0, QStringLiteral("ms"));
    return 0;
}
