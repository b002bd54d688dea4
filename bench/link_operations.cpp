// Every supply operation against the emulator pacing like the real line: the
// median time of each, of 25 runs, beside its ideal, which is the pauses the
// operation takes plus the wire time of the bytes it waits for at 9600 baud.

#include "link/serialhandler.h"
#include "privatedev.h"
#include "report.h"
#include "supplyemulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const int runs = 25;

struct Operation
{
    const char *name;
    // Bytes on the line that the operation waits for: the command bytes sent
    // after its last pause, and the reply bytes it needs.
    int bytesWaitedFor;
    double pausesMs;
    std::function<void(SerialHandler &)> call;
};

// Between runs the line falls quiet and the input is cleared, so no run sees
// the tail of the one before.
double medianMs(SerialHandler &link, const std::function<void(SerialHandler &)> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QThread::msleep(60);
        link.GetCurrent();
        QElapsedTimer clock;
        clock.start();
        work(link);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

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
    SerialHandler link;
    if (!link.OpenPort(1)) {
        QTextStream(stderr) << "cannot open korad\n";
        return 1;
    }

    // The set commands' own bytes cross the line during the 50 ms pause after them.
    const std::vector<Operation> operations = {
        {"SetVoltage(12.0)", 6 + 5, 50, [](SerialHandler &l) { l.SetVoltage(12.0); }},
        {"SetVoltage(3.3)", 6 + 5, 50, [](SerialHandler &l) { l.SetVoltage(3.3); }},
        {"GetVoltage()", 6 + 5, 0, [](SerialHandler &l) { l.GetVoltage(); }},
        {"GetCurrent()", 6 + 5, 0, [](SerialHandler &l) { l.GetCurrent(); }},
        // The supply answers nothing to a set command, so the extra wait runs out.
        {"SetCurrent(0.5)", 6 + 5, 50 + 10 * 5, [](SerialHandler &l) { l.SetCurrent(0.5); }},
        {"GetID()", 5 + 17, 0, [](SerialHandler &l) { l.GetID(); }},
        {"GetStatus()", 7 + 1, 0, [](SerialHandler &l) { l.GetStatus(); }},
        {"SetOutput(true)", 0, 50, [](SerialHandler &l) { l.SetOutput(true); }},
        {"SetOutput(false)", 0, 50, [](SerialHandler &l) { l.SetOutput(false); }},
    };

    for (const Operation &operation : operations) {
        const double ideal = operation.pausesMs + operation.bytesWaitedFor * SupplyEmulator::byteTimeMs;
        reportRow(QStringLiteral("%1 at 9600 baud").arg(operation.name), medianMs(link, operation.call), ideal,
                  QStringLiteral("ms"));
    }
    return 0;
}
