// How soon the window takes input, with the supply answering (idle, and
// during a play at "50ms") and with a supply that does not answer. A thread
// of the benchmark's own posts input events into the window's event queue at
// random moments, 5 to 25 ms apart, as a hand on mouse and keyboard would;
// the reaction time is how long each waited before the window handled it.
//
// The window does its exchanges with the supply on its one thread, so an
// event waits at most for the exchange under way. Each row's ideal is the
// longest exchange of that state: a poll's two readings on the wire; a play
// step's set exchange, its bytes and its 50 ms pause; and for a silent supply
// the poll's two short probes for an answer.

#include "report.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "support/windowbench.h"
#include "windowstand.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

const QEvent::Type inputType = static_cast<QEvent::Type>(QEvent::User + 1);
const int probeMs = 25; // the link's wait for an answer from a supply that did not answer

struct StampedInput : QEvent
{
    explicit StampedInput(qint64 postedNs)
        : QEvent(inputType)
        , postedNs(postedNs)
    { }
    qint64 postedNs;
};

// Lives on the window's thread and notes how long each input waited.
class Receiver : public QObject
{
public:
    explicit Receiver(const QElapsedTimer &clock)
        : clock(clock)
    { }
    bool event(QEvent *event) override
    {
        if (event->type() != inputType)
            return QObject::event(event);
        waitedMs.push_back((clock.nsecsElapsed() - static_cast<StampedInput *>(event)->postedNs) / 1e6);
        return true;
    }
    const QElapsedTimer &clock;
    std::vector<double> waitedMs;
};

// Posts input for that long while the window's event loop runs, and gives
// back the median and the 99th percentile of the waits.
void measure(int ms, double *p50, double *p99)
{
    QElapsedTimer clock;
    clock.start();
    Receiver receiver(clock);
    std::atomic<bool> done{false};
    std::thread hand([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> gap(5, 25);
        while (!done) {
            QCoreApplication::postEvent(&receiver, new StampedInput(clock.nsecsElapsed()));
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        }
    });
    WindowStand::runFor(ms);
    done = true;
    hand.join();
    QCoreApplication::sendPostedEvents(&receiver, inputType);
    std::vector<double> &waits = receiver.waitedMs;
    std::sort(waits.begin(), waits.end());
    *p50 = waits[waits.size() / 2];
    *p99 = waits[waits.size() * 99 / 100];
}

void report(const QString &state, int ms, double wire, double pauses)
{
    double p50 = 0.0, p99 = 0.0;
    measure(ms, &p50, &p99);
    reportExchangeRow(QStringLiteral("reaction to input, %1, p50").arg(state), p50, wire, pauses);
    reportExchangeRow(QStringLiteral("reaction to input, %1, p99").arg(state), p99, wire, pauses);
}

} // namespace

int main(int argc, char *argv[])
{
    WindowStand stand(argc, argv);
    if (!stand.connect())
        return 1;
    stand.switchOnLoad();
    hmi &window = *stand.bench->window;
    window.show();
    WindowStand::runFor(1500); // past the first poll and its range

    report(QStringLiteral("supply answering, polled"), 10000, wireMs(2 * (6 + 5)), 0.0);

    for (int row = 0; row < 100; ++row)
        window.voltageModel->setItem(row, 0, new QStandardItem(QString::number(row % 2 == 0 ? 5.0 : 6.0)));
    window.ui.line_PlayStart->setText(QStringLiteral("1"));
    window.ui.line_PlayStop->setText(QStringLiteral("100"));
    window.ui.comboBox_PlayTime->setCurrentIndex(0); // "50ms"
    window.ui.Button_VoltPlayRun->click();
    report(QStringLiteral("during a play at \"50ms\""), 5000, wireMs(11 + 6 + 5), 50.0);
    WindowStand::runUntil([&] { return !window.playTimer->isActive(); }, 60000);

    EmulatorOptions silent = stand.bench->supply.emulator.options();
    silent.silent = true;
    stand.bench->supply.emulator.setOptions(silent);
    WindowStand::runFor(2000); // the first miss waits its full bound
    report(QStringLiteral("supply silent, polled"), 10000, 0.0, 2 * probeMs);
    return 0;
}
