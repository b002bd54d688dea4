// voltiqon-cli serve with its web page on the emulator pacing like the real
// line: what a page costs SCPI clients, and what a browser sees of it.
//
// The median MEAS:VOLT? round trip with 16 viewers watching (serve then polls
// the supply for them) is held against the same median with none: a viewer
// may delay a client by one exchange at most, and only while one is under
// way. The time from a supply's reply to the browser showing it is held
// against one frame (16.7 ms at 60 Hz), and the page's first load against a
// budget of a second.

#include "privatedev.h"
#include "report.h"
#include "supplyemulator.h"
#include "support/toolprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int roundTrips = 200;
const int viewers = 16;
const double frameMs = 1000.0 / 60.0;
// "VOUT1?" and its reply "05.00".
const int readingBytes = 6 + 5;

// Sends one line and waits for one line back, which it returns without its line feed. Only one
// request may be open on the socket, since the next line to arrive is taken as the answer. Gives
// an empty array when nothing comes for 5 s or the connection ends.
QByteArray ask(QTcpSocket &socket, const QByteArray &line)
{
    socket.write(line + '\n');
    // Data may arrive without a whole line in it, so the wait repeats until the line feed is
    // there.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return QByteArray();
    }
    return socket.readLine().chopped(1);
}

// Asks one query after the other, each timed from before the write until its answer is read. A
// wrong or missing answer is added to *wrong, but its time still enters the median.
double medianRoundTrip(QTcpSocket &socket, int *wrong)
{
    std::vector<double> times;
    for (int i = 0; i < roundTrips; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (ask(socket, "MEAS:VOLT?") != "5.00")
            ++*wrong;
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 200 sorted times this is the one at index 100, the upper of the two in the middle.
    return times[times.size() / 2];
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
    // Set before serve starts, so that each reading has one known answer: 5 V with the output on
    // is the "5.00" that medianRoundTrip expects.
    emulator.setState(state);

    ToolProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serve.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltiqon-cli"),
                {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                 QStringLiteral("--http"), QStringLiteral("127.0.0.1:0")});
    QStringList said;
    // Collects the two lines that name the ports, and gives up when serve ends or says nothing for
    // 10 s. A line that did not come reads as an empty string below and fails its match.
    while (said.size() < 2 && (serve.canReadLine() || serve.waitForReadyRead(10000))) {
        if (serve.canReadLine())
            said << QString::fromUtf8(serve.readLine()).trimmed();
    }
    const QRegularExpressionMatch scpi
        = QRegularExpression(QStringLiteral("^Serving on 127\\.0\\.0\\.1:(\\d+)")).match(said.value(0));
    // The first capture is the whole address, for the browser; the second is the port alone, for
    // the viewers.
    const QRegularExpressionMatch web
        = QRegularExpression(QStringLiteral("^Web page on (http://127\\.0\\.0\\.1:(\\d+)/)$")).match(said.value(1));
    if (!scpi.hasMatch() || !web.hasMatch()) {
        err << "voltiqon-cli serve did not start its web page\n";
        return 1;
    }
    const auto scpiPort = static_cast<quint16>(scpi.captured(1).toUInt());
    const auto webPort = static_cast<quint16>(web.captured(2).toUInt());

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), scpiPort);
    if (!socket.waitForConnected(3000)) {
        err << "cannot connect to voltiqon-cli serve\n";
        return 1;
    }
    int wrong = 0;
    // Measured before any viewer connects, and on the same connection as the later median, so that
    // the viewers are the difference between the two.
    const double alone = medianRoundTrip(socket, &wrong);

    // Viewers that read their streams as a browser does.
    std::atomic<bool> done{false};
    std::atomic<int> watching{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < viewers; ++n) {
        // Each socket is created inside the thread that uses it, as Qt requires of its sockets.
        threads.emplace_back([&] {
            QTcpSocket viewer;
            viewer.connectToHost(QStringLiteral("127.0.0.1"), webPort);
            if (!viewer.waitForConnected(3000))
                return;
            viewer.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(webPort) + "\r\n\r\n");
            bool counted = false;
            while (!done) {
                // The wait is bounded to 100 ms so that the thread notices done. The test of
                // counted comes last, so the stream is still emptied after the viewer has been
                // counted, and each viewer counts once.
                if (viewer.waitForReadyRead(100) && viewer.readAll().contains("data:") && !counted) {
                    counted = true;
                    ++watching;
                }
            }
        });
    }
    QElapsedTimer waiting;
    waiting.start();
    // The second median should start only when every viewer is getting figures. After 10 s it goes
    // ahead with those there are, and the message below tells how many.
    while (watching < viewers && waiting.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (watching < viewers)
        err << "only " << watching << " viewers got figures\n";
    const double watched = medianRoundTrip(socket, &wrong);
    // Set only after the second median, so that the viewers keep reading throughout it.
    done = true;
    for (std::thread &thread : threads)
        thread.join();

    // The ideal is the wire time of one exchange with the supply, 11 bytes or about 11.46 ms, with
    // no pause added.
    reportExchangeRow(QStringLiteral("MEAS:VOLT? through serve, median of %1, no viewer").arg(roundTrips), alone,
                      wireMs(readingBytes), 0.0);
    reportExchangeRow(QStringLiteral("MEAS:VOLT? through serve, median of %1, %2 viewers (serve polling)")
                          .arg(roundTrips)
                          .arg(viewers),
                      watched, wireMs(readingBytes), 0.0);
    // The measured value is itself a ratio: medians of 20 ms alone and 21 ms watched give 1.05 x,
    // and the last column then shows 1.05 / 1.1, about 0.955.
    reportRow(QStringLiteral("MEAS:VOLT? median with %1 viewers over none (goal 1.1)").arg(viewers), watched / alone,
              1.1, QStringLiteral("x"));

    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The viewers' threads have ended by now, so their load is not part of what the browser
    // measures. WEB_BROWSER_SCRIPT must expand to a string literal, because QStringLiteral takes
    // nothing else.
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(WEB_BROWSER_SCRIPT), web.captured(1), QStringLiteral("5")});
    // A browser that does not start, takes over a minute or exits with an error counts as one
    // wrong answer, and its three rows are left out.
    if (!browser.waitForFinished(60000) || browser.exitCode() != 0) {
        err << "the browser did not measure the page\n";
        ++wrong;
    } else {
        const QJsonObject seen = QJsonDocument::fromJson(browser.readAllStandardOutput()).object();
        reportRow(QStringLiteral("page's load to its first figures, browser started, nothing cached"),
                  seen.value(QStringLiteral("firstLoadMs")).toDouble(), 1000.0, QStringLiteral("ms"), 1);
        reportRow(QStringLiteral("a supply's reply to the browser showing it, median of %1")
                      .arg(seen.value(QStringLiteral("shown")).toInt()),
                  seen.value(QStringLiteral("shownMedianMs")).toDouble(), frameMs, QStringLiteral("ms"), 1);
        reportRow(QStringLiteral("a supply's reply to the browser showing it, 95th percentile"),
                  seen.value(QStringLiteral("shownP95Ms")).toDouble(), frameMs, QStringLiteral("ms"), 1);
    }

    ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    serve.waitForFinished(5000);
    if (wrong > 0)
        err << wrong << " answers were no reading\n";
    // Missed goals do not change the exit code; only wrong answers and a failed browser run do.
    return wrong > 0 ? 1 : 0;
}
