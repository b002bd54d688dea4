// The link on the line as real units make it: a log at "max" when one reply
// in seven comes late, and on a unit that ignores a command closer than 50 ms
// to the last; and voltiqon-cli's identify, read and set-voltage as whole
// processes for a 16- and a 30-character identity. Each row is held against
// its ideal: the wire time of its bytes at 9600 baud, with the pauses (the
// gaps the link leaves, the unit's own lateness, the start of a process as
// `--version` measures it) in their own column.

#include "core/link/serialhandler.h"
#include "core/sequences/logfile.h"
#include "core/sequences/logrun.h"
#include "privatedev.h"
#include "report.h"
#include "supplyemulator.h"
#include "support/toolprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const int runs = 9;
// The gap the link leaves before a command and after a miss.
const double gapMs = 50.0;
// The quiet that ends the identity.
const double identityGapMs = 10.0;

SupplyState fiveVoltsIntoTenOhms()
{
    SupplyState state;
    state.setVoltage = 5.0;
    state.setCurrent = 1.0;
    state.outputOn = true;
    return state;
}

// Milliseconds a sample of a log at "max" for 10 s.
double logMsPerSample(SerialHandler &link)
{
    auto writer = std::make_unique<LogWriter>();
    if (!writer->createAt(QStringLiteral("line_faults.csv")))
        return -1.0;
    LogRun run(&link, std::move(writer), 0);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        const LogStep step = run.step();
        if (step.msToNext > 0)
            QThread::msleep(static_cast<unsigned long>(step.msToNext));
    }
    const double ms = clock.elapsed() / double(run.samples());
    run.finish();
    QFile::remove(QStringLiteral("line_faults.csv"));
    return ms;
}

double medianProcessMs(const QStringList &arguments, int pauseMs = 100, int *failures = nullptr)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QThread::msleep(static_cast<unsigned long>(pauseMs));
        ToolProcess tool;
        QElapsedTimer clock;
        clock.start();
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltiqon-cli"), arguments);
        tool.waitForFinished(10000);
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (tool.exitCode() != 0) {
            QTextStream(stderr) << "voltiqon-cli " << arguments.join(' ') << " exited " << tool.exitCode() << '\n';
            if (failures)
                ++*failures;
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    enterPrivateDev(argc, argv);
    QCoreApplication application(argc, argv);
    // What one session on the line leaves for the next lives in the runtime
    // folder: the benchmark's own, not the user's.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    EmulatorOptions options; // pacing on, as the real line
    SupplyEmulator emulator(options);
    if (!emulator.start() || !emulator.linkAs("/dev/korad")) {
        QTextStream(stderr) << "cannot start the supply emulator\n";
        return 1;
    }
    emulator.setState(fiveVoltsIntoTenOhms());

    // One sample is VOUT1? and IOUT1? with their replies: 22 bytes.
    const double sampleWireMs = wireMs(22);
    {
        EmulatorOptions late = options;
        late.lateReplyEvery = 7;
        late.lateReplyMs = 105;
        emulator.setOptions(late);
        SerialHandler link;
        if (!link.OpenPort(1) || !link.Identify())
            return 1;
        // Two replies a sample, one in seven of them 105 ms late: the unit's own delay.
        reportExchangeRow(QStringLiteral("log at \"max\", one reply in 7 late by 105 ms: ms a sample"),
                          logMsPerSample(link), sampleWireMs, 2.0 / 7.0 * late.lateReplyMs);
    }
    {
        EmulatorOptions gap = options;
        gap.minCommandGapMs = 50;
        emulator.setOptions(gap);
        SerialHandler link;
        if (!link.OpenPort(1) || !link.Identify())
            return 1;
        // Each request may start 50 ms after the last one's bytes ended.
        reportExchangeRow(QStringLiteral("log at \"max\", unit needing 50 ms between commands: ms a sample"),
                          logMsPerSample(link), sampleWireMs, 2.0 * gap.minCommandGapMs);
    }

    const double startMs = medianProcessMs({QStringLiteral("--version")});
    reportExchangeRow(QStringLiteral("voltiqon-cli --version (the start of a process)"), startMs, 0.0, startMs);
    for (const std::string identity : {"KORADKA3005PV2.0", "KORAD KA3005P V5.5 SN:00000001"}) {
        EmulatorOptions unit = options;
        unit.identity = identity;
        emulator.setOptions(unit);
        const int identityBytes = 5 + static_cast<int>(identity.size());
        const QString size = QStringLiteral("%1-character identity").arg(identity.size());
        // The identity ends in a quiet gap; the first command after it waits
        // the link's gap.
        reportExchangeRow(QStringLiteral("voltiqon-cli identify, %1").arg(size),
                          medianProcessMs({QStringLiteral("identify")}), wireMs(identityBytes),
                          startMs + identityGapMs);
        reportExchangeRow(QStringLiteral("voltiqon-cli read, %1").arg(size), medianProcessMs({QStringLiteral("read")}),
                          wireMs(identityBytes + 22), startMs + identityGapMs + gapMs);
        // The set follows the identity after the gap, its read-back the set after another.
        reportExchangeRow(QStringLiteral("voltiqon-cli set-voltage, %1").arg(size),
                          medianProcessMs({QStringLiteral("set-voltage"), QStringLiteral("7.5")}),
                          wireMs(identityBytes + 11 + 6 + 5), startMs + identityGapMs + 2 * gapMs);
    }

    // A unit that drops a command coming within 50 ms of the last one's end,
    // asked by one process after another: alone (a pause between them) and
    // back to back, where the next process's identity must keep the gap
    // after the last one's last command. Every request after the identity
    // waits the gap; back to back, so does the identity, for what of the gap
    // the start of the process has not covered.
    {
        EmulatorOptions gap = options;
        gap.minCommandGapMs = 50;
        emulator.setOptions(gap);
        const int identityBytes = 5 + static_cast<int>(gap.identity.size());
        struct Call
        {
            QStringList arguments;
            int bytes;    // after the identity's
            int requests; // after the identity, each behind a gap
            int pausesMs; // the program's own pauses beyond the gaps
        };
        const QList<Call> calls = {
            {{QStringLiteral("identify")}, 0, 0, 0},
            {{QStringLiteral("read")}, 22, 2, 0},
            {{QStringLiteral("status")}, 8, 1, 0},
            {{QStringLiteral("set-voltage"), QStringLiteral("7.5")}, 22, 2, 0},
            // The switch, then 50 ms for the unit to switch, then its status.
            {{QStringLiteral("output"), QStringLiteral("off")}, 12, 1, 50},
        };
        int failures = 0;
        int asked = 0;
        for (const bool backToBack : {false, true}) {
            for (const Call &call : calls) {
                const double ms = medianProcessMs(call.arguments, backToBack ? 0 : 300, &failures);
                asked += runs;
                reportExchangeRow(QStringLiteral("voltiqon-cli %1, unit needing 50 ms gaps, %2")
                                      .arg(call.arguments.join(' '), backToBack ? "back to back" : "alone"),
                                  ms, wireMs(identityBytes + call.bytes),
                                  startMs + identityGapMs + gapMs * call.requests + call.pausesMs
                                      + (backToBack ? qMax(0.0, gapMs - startMs) : 0.0));
            }
        }
        while (asked < 200) {
            for (const Call &call : calls)
                medianProcessMs(call.arguments, 0, &failures);
            asked += runs * calls.size();
        }
        reportRow(QStringLiteral("voltiqon-cli calls that failed of %1, unit needing 50 ms gaps").arg(asked), failures,
                  0, QStringLiteral("calls"), 0);
    }
    return 0;
}
