// Every supply operation against the emulator pacing like the real line: the
// median time of each, of 25 runs, from the call until it has returned and the
// supply has acted on its last command. The ideal is the wire time of every
// byte the operation puts on the line or waits for, plus the pauses it
// prescribes: a set or a switch waits 50 ms of quiet after the last exchange
// before it goes out; a set's read-back waits 50 ms after the set's bytes
// have crossed the line, and a switch pauses 50 ms from the moment its bytes
// are handed to the port.

#include "core/link/serialhandler.h"
#include "privatedev.h"
#include "report.h"
#include "supplyemulator.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const int runs = 25;
// The quiet time that ends the identity, which has no fixed length.
const double identityGapMs = 10.0;

struct Operation
{
    const char *name;
    // The operation's last command, as the supply's transcript shows it.
    const char *lastCommand;
    // Every byte exchanged: commands out, replies in.
    int bytes;
    double pausesMs;
    std::function<void(SerialHandler &)> call;
};

// Between runs the line falls quiet and the input is cleared, so no run sees
// the tail of the one before.
double medianMs(SerialHandler &link, SupplyEmulator &emulator, const Operation &operation)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QThread::msleep(60);
        link.GetCurrent();
        emulator.clearTranscript();
        const double start = emulator.elapsedMs();
        operation.call(link);
        const double returned = emulator.elapsedMs();
        double acted = -1.0;
        while (acted < 0.0 && emulator.elapsedMs() - start < 1000.0) {
            for (const TranscriptEntry &entry : emulator.transcript()) {
                if (entry.command == operation.lastCommand)
                    acted = entry.timeMs;
            }
            if (acted < 0.0)
                QThread::msleep(1);
        }
        times.push_back(std::max(returned, acted) - start);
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

    const int identityBytes = static_cast<int>(options.identity.size());
    const std::vector<Operation> operations = {
        {"SetVoltage(12.0)", "VSET1?", 11 + 6 + 5, 100, [](SerialHandler &l) { l.SetVoltage(12.0); }},
        {"SetVoltage(3.3)", "VSET1?", 11 + 6 + 5, 100, [](SerialHandler &l) { l.SetVoltage(3.3); }},
        {"GetVoltage()", "VOUT1?", 6 + 5, 0, [](SerialHandler &l) { l.GetVoltage(); }},
        {"GetCurrent()", "IOUT1?", 6 + 5, 0, [](SerialHandler &l) { l.GetCurrent(); }},
        {"SetCurrent(0.5)", "ISET1?", 11 + 6 + 5, 100, [](SerialHandler &l) { l.SetCurrent(0.5); }},
        {"GetID()", "*IDN?", 5 + identityBytes, identityGapMs, [](SerialHandler &l) { l.GetID(); }},
        {"GetStatus()", "STATUS?", 7 + 1, 0, [](SerialHandler &l) { l.GetStatus(); }},
        {"SetOutput(true)", "OUT1", 4, 100, [](SerialHandler &l) { l.SetOutput(true); }},
        {"SetOutput(false)", "OUT0", 4, 100, [](SerialHandler &l) { l.SetOutput(false); }},
    };

    for (const Operation &operation : operations) {
        reportExchangeRow(QStringLiteral("%1 at 9600 baud").arg(operation.name), medianMs(link, emulator, operation),
                          wireMs(operation.bytes), operation.pausesMs);
    }
    return 0;
}
