// Connect to the first reading shown, with a classic unit and with one of the
// line dialect, against the emulator pacing like the real line. The sequence:
// the identity request (a unit of the line dialect first lets the plain one
// run out, then answers the one ended by LF), the wait for the poll's tick,
// the first poll's two readings, and the set exchange of the knob's range.
//
// The pauses are what the program prescribes: the time to the tick, the
// plain request's bound when it goes unanswered, the quiet gap that ends the
// identity, and the set exchange's 50 ms. The wire time counts every byte
// exchanged, line ends included.

#include "benchstand.h"
#include "report.h"
#include "shell/hmi.h"
#include "support/windowbench.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

namespace {

const int connects = 8;
const double identityGapMs = 10.0;
const double plainIdentityBoundMs = 30 * 5.0;

} // namespace

int main(int argc, char *argv[])
{
    BenchStand stand(argc, argv);
    if (!stand.connectLoaded())
        return 1;
    SupplyEmulator &emulator = stand.bench->supply.emulator;

    for (const bool lineDialect : {false, true}) {
        EmulatorOptions options = emulator.options();
        options.lineDialect = lineDialect;
        emulator.setOptions(options);
        const int end = lineDialect ? 1 : 0;
        // The identity: the plain request that goes unanswered in the line
        // dialect, then the request and its answer.
        const int identityBytes = (lineDialect ? 5 : 0) + 5 + end + static_cast<int>(options.identity.size()) + end;
        const double identityPausesMs = identityGapMs + (lineDialect ? plainIdentityBoundMs : 0.0);
        // The two readings, and the set exchange with its pause.
        const int pollBytes = 2 * (6 + end + 5 + end) + (11 + end + 6 + end + 5 + end);

        double measured = 0.0;
        double pauses = 0.0;
        for (int i = 0; i < connects; ++i) {
            stand.bench->window = std::make_unique<hmi>();
            hmi &window = *stand.bench->window;
            window.show();
            BenchStand::runFor(137 * (i + 1) % 500); // a different phase of the screen timer each time
            QElapsedTimer clock;
            qint64 shownNs = -1;
            QObject::connect(window.screenTimer, &QTimer::timeout, [&] {
                if (shownNs < 0 && !window.autoRangePending)
                    shownNs = clock.nsecsElapsed();
            });
            window.ui.radioCOM1->setChecked(true);
            const double toTick = window.screenTimer->remainingTime();
            clock.start();
            window.ui.Button_Connect->click();
            BenchStand::runUntil([&] { return shownNs >= 0; }, 5000);
            measured += shownNs / 1e6;
            // The poll waits for its tick only where the identity exchange has
            // not taken that long already.
            const double identityMs = wireMs(identityBytes) + identityPausesMs;
            pauses += identityPausesMs + std::max(0.0, toTick - identityMs) + 50.0;
        }
        reportExchangeRow(QStringLiteral("Connect to first reading shown, %1 (mean of %2)")
                              .arg(lineDialect ? QStringLiteral("line dialect") : QStringLiteral("classic"))
                              .arg(connects),
                          measured / connects, wireMs(identityBytes + pollBytes), pauses / connects);
    }
    return 0;
}
