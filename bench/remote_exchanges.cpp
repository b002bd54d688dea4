// voltiqon-cli serve on the emulator pacing like the real line, with clients
// on TCP: one reading's round trip against the wire time of the supply's own
// request and reply, and what four clients asking together get of the line.
//
// The round trip runs from the client's write to its answer line, through
// serve's exchange with the supply; its ideal is the wire time of "VOUT1?"
// and its five-byte reply. The four clients each ask, wait for the answer
// and ask again, so the line is never idle for want of a request; their
// ideal is one reading per wire time of that exchange, back to back. Beside
// a client whose lines join many readings, a reading's longest round trip
// has for its ideal its own exchange and the one under way.

#include "privatedev.h"
#include "report.h"
#include "supplyemulator.h"
#include "support/toolprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

const int roundTrips = 200;
const int clients = 4;
const int togetherMs = 10000;
const int joinedReadings = 100;
// "VOUT1?" and its reply "05.00".
const int readingBytes = 6 + 5;

// One line and its answer on a connected socket; empty when none came.
QByteArray ask(QTcpSocket &socket, const QByteArray &line)
{
    socket.write(line + '\n');
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return QByteArray();
    }
    return socket.readLine().chopped(1);
}

bool connectTo(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(3000);
}

} // namespace

int main(int argc, char *argv[])
{
    enterPrivateDev(argc, argv);
    QCoreApplication application(argc, argv);
    QTextStream err(stderr);

    EmulatorOptions options; // pacing on, as the real line
    SupplyEmulator emulator(options);
    if (!emulator.start() || !emulator.linkAs("/dev/korad")) {
        err << "cannot start the supply emulator\n";
        return 1;
    }
    SupplyState state;
    state.setVoltage = 5.0;
    state.setCurrent = 1.0;
    state.outputOn = true;
    emulator.setState(state);

    ToolProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serve.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltiqon-cli"),
                {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    while (!serve.canReadLine() && serve.waitForReadyRead(10000)) { }
    const QRegularExpressionMatch listening = QRegularExpression(QStringLiteral("^Serving on 127\\.0\\.0\\.1:(\\d+)"))
                                                  .match(QString::fromUtf8(serve.readLine()));
    if (!listening.hasMatch()) {
        err << "voltiqon-cli serve did not start\n";
        return 1;
    }
    const auto port = static_cast<quint16>(listening.captured(1).toUInt());

    QTcpSocket socket;
    if (!connectTo(socket, port)) {
        err << "cannot connect to voltiqon-cli serve\n";
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < roundTrips; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray answer = ask(socket, "MEAS:VOLT?");
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (answer != "5.00") {
            err << "no reading through serve: \"" << answer << "\"\n";
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    reportExchangeRow(QStringLiteral("MEAS:VOLT? through voltiqon-cli serve, median of %1").arg(roundTrips),
                      times[times.size() / 2], wireMs(readingBytes), 0.0);

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};

    // A client that joins many readings in one line holds another back by
    // one exchange at most: the other's reading waits for the one under way,
    // not for the whole line.
    std::thread joining([&] {
        QTcpSocket client;
        if (!connectTo(client, port)) {
            ++wrong;
            return;
        }
        const QByteArray line = QByteArray(":MEAS:VOLT?;").repeated(joinedReadings).chopped(1);
        while (!done) {
            if (ask(client, line).count(';') != joinedReadings - 1)
                ++wrong;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> besideMs;
    for (int i = 0; i < roundTrips; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (ask(socket, "MEAS:VOLT?") != "5.00")
            ++wrong;
        besideMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    done = true;
    joining.join();
    std::sort(besideMs.begin(), besideMs.end());
    const QString beside = QStringLiteral("MEAS:VOLT? beside a client joining %1 readings a line, %2 of %3");
    reportExchangeRow(beside.arg(joinedReadings).arg(QStringLiteral("median")).arg(roundTrips),
                      besideMs[besideMs.size() / 2], wireMs(2 * readingBytes), 0.0);
    reportExchangeRow(beside.arg(joinedReadings).arg(QStringLiteral("longest")).arg(roundTrips), besideMs.back(),
                      wireMs(2 * readingBytes), 0.0);

    done = false;
    std::atomic<int> readings{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < clients; ++n) {
        threads.emplace_back([&] {
            QTcpSocket client;
            if (!connectTo(client, port)) {
                ++wrong;
                return;
            }
            while (!done) {
                if (ask(client, "MEAS:VOLT?") == "5.00")
                    ++readings;
                else
                    ++wrong;
            }
        });
    }
    QElapsedTimer together;
    together.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(togetherMs));
    done = true;
    for (std::thread &thread : threads)
        thread.join();
    const double seconds = together.elapsed() / 1000.0;
    reportRow(QStringLiteral("readings a second, %1 clients through voltiqon-cli serve together").arg(clients),
              readings / seconds, 1000.0 / wireMs(readingBytes), QStringLiteral("/s"), 1);
    if (wrong > 0)
        err << wrong << " answers were no reading\n";

    ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    serve.waitForFinished(5000);
    return wrong > 0 ? 1 : 0;
}
