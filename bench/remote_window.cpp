// The window serving four clients at once on its local socket, against the
// emulator pacing like the real line: how much of the line the clients get,
// and how soon the window takes input meanwhile.
//
// Each client is a thread of the benchmark's own that asks, waits for the
// answer and asks again, so the line is never idle for want of a request.
// The clients' ideal is the wire time of each exchange they make, one after
// the other on the one line; the window's own poll shares the line with them
// and counts against them. The window's ideal is one frame (16 ms), and no
// input waits past 50 ms: a client's line runs on the line's own thread, in
// one queue with the window's exchanges, and an input event waits for none of
// them.

#include "benchstand.h"
#include "core/remote/remoteserver.h"
#include "report.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/toolprocess.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const int clients = 4;

struct Load
{
    const char *state;
    // What each client asks, over and over, and the bytes its exchanges put
    // on the line and wait for.
    QByteArray line;
    int bytes;
    double pausesMs;
};

// Runs the clients for that long while the window's reaction is measured;
// gives the exchanges answered.
int serveClients(const QString &socketPath, const Load &load, int ms, BenchStand::Reaction *reaction)
{
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < clients; ++n) {
        threads.emplace_back([&, n] {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            if (!socket.waitForConnected(2000))
                return;
            while (!done) {
                socket.write(load.line + '\n');
                while (!socket.canReadLine() && socket.waitForReadyRead(2000)) { }
                if (!socket.canReadLine())
                    return;
                socket.readLine();
                ++answered;
            }
        });
    }
    *reaction = BenchStand::reactionTimes(ms);
    done = true;
    // The last answers come while the window still runs its loop.
    BenchStand::runUntil([] { return false; }, 300);
    for (std::thread &thread : threads)
        thread.join();
    return answered;
}

// voltiqon-cli run to its end, the window's event loop running meanwhile:
// through the window it is the window that answers. Median of 9.
double medianToolMs(const QStringList &arguments)
{
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        BenchStand::runFor(100);
        ToolProcess tool;
        QElapsedTimer clock;
        clock.start();
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltiqon-cli"), arguments);
        BenchStand::runUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    BenchStand stand(argc, argv);
    if (!stand.showAtWork())
        return 1;
    hmi &window = stand.window();
    const QString socketPath = window.remoteServer->localPath();

    const Load readings{"polled, four clients reading", "MEAS:VOLT?", 6 + 5, 0.0};
    // A set waits for the gap after the last exchange and reads itself back.
    const Load sets{"polled, four clients setting", "VOLT 5;*OPC?", 11 + 6 + 5, 50.0 + 50.0};
    for (const Load &load : {readings, sets}) {
        const int ms = 10000;
        BenchStand::Reaction reaction;
        const int answered = serveClients(socketPath, load, ms, &reaction);
        reportExchangeRow(QStringLiteral("%1, ms a client exchange").arg(load.state),
                          answered > 0 ? double(ms) / answered : double(ms), wireMs(load.bytes), load.pausesMs);
        BenchStand::reportReaction(QString::fromLatin1(load.state), reaction);
    }

    // The same unit on a port of its own is the tool alone; the window's
    // port, the tool through the window.
    EmulatedSupply alone(stand.bench->supply.emulator.options());
    if (alone.plugInAs(QStringLiteral("COM2"))) {
        const double aloneMs = medianToolMs({QStringLiteral("--port"), QStringLiteral("COM2"), QStringLiteral("read")});
        const double throughMs = medianToolMs({QStringLiteral("read")});
        reportRow(QStringLiteral("voltiqon-cli read through the window, against it alone"), throughMs, aloneMs,
                  QStringLiteral("ms"));
    }

    stand.startPlay(1); // "100ms"
    const Load playing{"during a play at \"100ms\", four clients reading", "MEAS:VOLT?", 6 + 5, 0.0};
    BenchStand::Reaction reaction;
    const int answered = serveClients(socketPath, playing, 8000, &reaction);
    // The play's own sets share the line: the ratio shows what they take.
    reportExchangeRow(QStringLiteral("%1, ms a client exchange").arg(playing.state),
                      answered > 0 ? 8000.0 / answered : 8000.0, wireMs(playing.bytes), playing.pausesMs);
    BenchStand::reportReaction(QString::fromLatin1(playing.state), reaction);
    return 0;
}
