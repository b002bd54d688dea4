// How soon the window takes input: not yet connected, with the supply
// answering (polled, during a play at "50ms", during a recording at "50ms")
// and with a supply that does not answer. A thread
// of the benchmark's own posts input events into the window's event queue at
// random moments, 5 to 25 ms apart, as a hand on mouse and keyboard would;
// the reaction time is how long each waited before the window handled it.
//
// The window's exchanges with the supply run on the line's own thread, so an
// event waits only for the window's own work between two outcomes, not for
// the exchange under way. The median and the 99th percentile are held
// against one frame (16 ms), the longest wait against 50 ms.

#include "benchstand.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace {

void report(const QString &state, int ms)
{
    BenchStand::reportReaction(state, BenchStand::reactionTimes(ms));
}

} // namespace

int main(int argc, char *argv[])
{
    BenchStand stand(argc, argv);
    stand.makeWindow();
    hmi &window = stand.window();
    window.show();
    BenchStand::runFor(500);
    report(QStringLiteral("not connected"), 5000);

    if (!stand.showAtWork())
        return 1;
    report(QStringLiteral("supply answering, polled"), 10000);

    stand.startPlay(0); // "50ms"
    report(QStringLiteral("during a play at \"50ms\""), 5000);
    BenchStand::runUntil([&] { return !window.playTimer->isActive(); }, 60000);

    window.ui.comboBox_currenttime->setCurrentIndex(0); // "50ms"
    window.ui.Button_Draw->click();
    report(QStringLiteral("during a recording at \"50ms\""), 5000);
    BenchStand::runUntil([&] { return !window.currentTimer->isActive(); }, 60000);

    EmulatorOptions silent = stand.bench->supply.emulator.options();
    silent.silent = true;
    stand.bench->supply.emulator.setOptions(silent);
    BenchStand::runFor(2000); // the first miss waits its full bound
    report(QStringLiteral("supply silent, polled"), 10000);
    return 0;
}
