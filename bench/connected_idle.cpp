// The connected window at rest, against the emulator pacing like the real
// line: the time from Connect to the first reading on the displays, and the
// GUI thread's CPU use while it polls every 500 ms and after the supply was
// unplugged.
//
// The first reading waits for the screen timer's next tick, and the window
// paints it only after that poll has also set the knob, and so the supply, to
// the measured voltage: the ideal is the time to the tick plus the wire time
// of the two readings and of the set exchange. CPU use is held against a
// budget of 1 % of one core; the emulator runs on a thread of its own and is
// not counted.

#include "link/serialhandler.h"
#include "report.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "windowstand.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLCDNumber>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

const int connects = 8;
const double cpuBudgetPercent = 1.0;

double threadCpuMs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Idle between events: nothing of the benchmark's own wakes the loop.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The GUI thread's CPU time over a stretch of the event loop, as % of one core.
double cpuPercent(int ms)
{
    const double before = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    runFor(ms);
    return (threadCpuMs() - before) / double(clock.elapsed()) * 100.0;
}

} // namespace

int main(int argc, char *argv[])
{
    WindowStand stand(argc, argv);
    if (!stand.connect())
        return 1;
    SupplyEmulator &emulator = *stand.emulator;
    stand.switchOnLoad();

    // Each connect on a fresh window; the first poll is the first reading.
    const double exchangesMs = 2 * (6 + 5) * SupplyEmulator::byteTimeMs + 50.0 + (6 + 5) * SupplyEmulator::byteTimeMs;
    std::vector<double> measured, ideal;
    for (int i = 0; i < connects; ++i) {
        stand.window = std::make_unique<hmi>();
        hmi &window = *stand.window;
        window.show();               // its repaints count too
        runFor(137 * (i + 1) % 500); // a different phase of the screen timer each time
        bool read = false;
        QElapsedTimer clock;
        QObject::connect(window.screenTimer, &QTimer::timeout, [&] { read = read || !window.autoRangePending; });
        window.ui.radioCOM1->setChecked(true);
        clock.start();
        const int toTick = window.screenTimer->remainingTime();
        window.ui.Button_Connect->click();
        WindowStand::runUntil([&] { return read; }, 5000);
        measured.push_back(clock.nsecsElapsed() / 1e6);
        ideal.push_back(toTick + exchangesMs);
    }
    double measuredSum = 0.0, idealSum = 0.0;
    for (int i = 0; i < connects; ++i) {
        measuredSum += measured[i];
        idealSum += ideal[i];
    }
    reportRow(QStringLiteral("Connect to first reading shown, mean of %1 (ideal: next tick + exchanges)").arg(connects),
              measuredSum / connects, idealSum / connects, QStringLiteral("ms"), 1);

    reportRow(QStringLiteral("CPU while connected and polling (budget)"), cpuPercent(10000), cpuBudgetPercent,
              QStringLiteral("%"));
    emulator.hangUp();
    runFor(1000);
    reportRow(QStringLiteral("CPU after the supply was unplugged (budget)"), cpuPercent(10000), cpuBudgetPercent,
              QStringLiteral("%"));
    return 0;
}
