// The connected window at rest, against the emulator pacing like the real
// line: the first poll after Connect, what the poll asks of the line (the
// status every 3 s besides the readings), and the CPU the program uses while
// it polls every 500 ms and after the supply was unplugged.
//
// The first poll is timed from its timer tick to the reading on the displays:
// the window paints it only after that poll has also set the knob, and so the
// supply, to the measured voltage. Its ideal is the wire time of the two
// readings and the set exchange, plus that exchange's 50 ms pause; the wait
// for the tick is the poll's period, not part of the work. CPU counts every
// thread of the process but the emulator's, on the X display when the
// benchmark runs under one; while polling it is measured five times and held
// against a goal of 0.5 % of a core, after the unplug against a budget of 1 %.

#include "benchstand.h"
#include "report.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace {

const int connects = 8;
const double cpuBudgetPercent = 1.0;
// The poll at rest: five runs of 6 s, each twelve polls and two status
// requests, against the goal the line's own thread must keep.
const int cpuRuns = 5;
const int pollingRunMs = 6000;
const double pollingGoalPercent = 0.5;

// The program's CPU time over a stretch of the event loop, as % of one core.
double cpuPercent(int ms)
{
    const double before = BenchStand::programCpuMs();
    QElapsedTimer clock;
    clock.start();
    BenchStand::runFor(ms);
    return (BenchStand::programCpuMs() - before) / double(clock.elapsed()) * 100.0;
}

// Notes when a timer's tick arrives, before any of its slots run.
class TickClock : public QObject
{
public:
    explicit TickClock(QTimer *timer) { timer->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && tickNs < 0)
            tickNs = clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
    QElapsedTimer clock;
    qint64 tickNs = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    BenchStand stand(argc, argv);
    if (!stand.connectLoaded())
        return 1;

    // VOUT1? and IOUT1? with their replies, then VSET1:05.00, VSET1? and its reply.
    const double firstPollWireMs = wireMs(2 * (6 + 5) + 11 + 6 + 5);
    double sum = 0.0;
    for (int i = 0; i < connects; ++i) {
        stand.bench->window = std::make_unique<hmi>();
        hmi &window = *stand.bench->window;
        window.show();                           // its repaints count too
        BenchStand::runFor(137 * (i + 1) % 500); // a different phase of the screen timer each time
        TickClock tick(window.screenTimer);
        qint64 shownNs = -1;
        QObject::connect(window.screenTimer, &QTimer::timeout, [&] {
            if (shownNs < 0 && !window.autoRangePending)
                shownNs = tick.clock.nsecsElapsed();
        });
        window.ui.radioCOM1->setChecked(true);
        tick.clock.start();
        window.ui.Button_Connect->click();
        tick.tickNs = -1; // the tick that counts comes after Connect
        BenchStand::runUntil([&] { return shownNs >= 0; }, 5000);
        sum += (shownNs - tick.tickNs) / 1e6;
    }
    reportExchangeRow(QStringLiteral("first poll after Connect, tick to reading shown (mean of %1)").arg(connects),
                      sum / connects, firstPollWireMs, 50.0);

    // What the poll asks of the line: the two readings every 500 ms, and the
    // status every 3 s for the output's state. Over 9 s, against exactly that.
    stand.bench->supply.emulator.clearTranscript();
    BenchStand::runFor(9000);
    const QStringList asked = stand.bench->supply.commands();
    reportRow(QStringLiteral("requests of the poll in 9 s, the status every 3 s among them (ideal)"), asked.size(),
              2 * 9000 / 500 + 9000 / 3000, QString(), 0);
    reportRow(QStringLiteral("status requests of the poll in 9 s (ideal)"), asked.count(QStringLiteral("STATUS?")),
              9000 / 3000, QString(), 0);

    std::vector<double> polling;
    for (int run = 0; run < cpuRuns; ++run)
        polling.push_back(cpuPercent(pollingRunMs));
    reportSpreadRow(QStringLiteral("CPU while connected and polling, the status every 3 s included, %1")
                        .arg(BenchStand::platform()),
                    polling, pollingGoalPercent, true, QStringLiteral("%"));
    stand.bench->supply.emulator.hangUp();
    BenchStand::runFor(1000);
    reportRow(QStringLiteral("CPU after the supply was unplugged, %1 (budget)").arg(BenchStand::platform()),
              cpuPercent(10000), cpuBudgetPercent, QStringLiteral("%"));
    return 0;
}
