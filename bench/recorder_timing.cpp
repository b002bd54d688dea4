// The current recorder keeping time: 300 samples at "50ms" against the
// emulator pacing like the real line. Prints the recording's duration from
// Start to the last sample against the nominal 15 s, and the largest gap
// between two samples as the supply saw them.

#include "privatedev.h"
#include "shell/hmi.h"
#include "supplyemulator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

int main(int argc, char *argv[])
{
    enterPrivateDev(argc, argv);
    // Settings, runtime and data folders of its own.
    QTemporaryDir stand;
    qputenv("XDG_CONFIG_HOME", stand.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", stand.path().toLocal8Bit());
    QDir::setCurrent(stand.path());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    SupplyEmulator emulator; // pacing on, as the real line
    if (!emulator.start() || !emulator.linkAs("/dev/korad")) {
        QTextStream(stderr) << "cannot start the supply emulator\n";
        return 1;
    }
    SupplyState load;
    load.setVoltage = 5.0;
    load.setCurrent = 1.0;
    load.outputOn = true;
    emulator.setState(load);

    hmi window;
    window.ui.radioCOM1->setChecked(true);
    window.ui.Button_Connect->click();
    if (!window.isConnected) {
        QTextStream(stderr) << "cannot connect to korad\n";
        return 1;
    }
    window.ui.comboBox_currenttime->setCurrentIndex(0); // "50ms"

    QElapsedTimer clock;
    qint64 lastSampleNs = 0;
    QObject::connect(window.currentTimer, &QTimer::timeout, [&] { lastSampleNs = clock.nsecsElapsed(); });
    emulator.clearTranscript();
    clock.start();
    window.ui.Button_Draw->click();
    while (window.currentTimer->isActive() && clock.elapsed() < 60000)
        application.processEvents(QEventLoop::WaitForMoreEvents, 50);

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
