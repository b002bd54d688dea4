// The web server on a supply that is a table of answers: which requests it
// refuses before anything reaches the supply (a foreign Host, a set without
// the page's token or from another origin, a value that may not be set, a
// 17th viewer), what a scrape reads and what it leaves out, and when the
// owner polls for the page.
#include "core/link/commandtext.h"
#include "core/remote/scpiinstrument.h"
#include "core/web/hostcheck.h"
#include "core/web/webfigures.h"
#include "core/web/webserver.h"
#include "core/web/webtext.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Stands in for a supply: it answers from constants, writes down the sets it is given and counts
// the readings asked of it. The tests put a WebServer in front of it on a loopback port, send raw
// HTTP through exchange() or a socket held open, and then compare the reply with what got through
// to calls() and readings(). A refusal is proven by both together, the status code and an
// untouched supply. The record and the count sit behind a mutex, while the three public fields are
// set directly by a test between its requests.
class TableSupply : public ScpiInstrument
{
public:
    // While true, readings and status() come back empty, and setVoltage(), setCurrent() and
    // setSwitch() report failure though the call is still recorded.
    bool silent = false;
    // Handed out by setsLocked(); a set sent while it is true is expected to end in a 409.
    bool locked = false;
    unsigned char statusByte = 0;

    QStringList calls() const
    {
        QMutexLocker lock(&mutex);
        return recorded;
    }
    // Counts calls of the five setting and measurement getters. status() and selfTest() leave the
    // number alone, so a check on it says nothing about them.
    int readings() const
    {
        QMutexLocker lock(&mutex);
        return reads;
    }

    bool setsLocked() override { return locked; }
    double voltageLimit() override { return 30.0; }
    double currentLimit() override { return 5.0; }
    bool recallAllowed() override { return false; }
    // arg() writes a double without trailing zeros, so 30.0 is recorded as "setVoltage 30" and
    // 12.5 as "setVoltage 12.5". The expected calls in the tables are spelled that way.
    bool setVoltage(double volts) override { return record(QStringLiteral("setVoltage %1").arg(volts)); }
    bool setCurrent(double amps) override { return record(QStringLiteral("setCurrent %1").arg(amps)); }
    bool setSwitch(SupplySwitch which, bool on) override
    {
        // Recorded before the status byte moves, so a silent supply keeps its old output bit. The
        // text holds the switch as a number and the state as 1 or 0: "switch 0 1" is what
        // output=on must produce.
        if (!record(QStringLiteral("switch %1 %2").arg(int(which)).arg(on)))
            return false;
        statusByte = on ? (statusByte | statusbit::Output) : (statusByte & ~statusbit::Output);
        return true;
    }
    bool saveMemory(int) override { return false; }
    bool recallMemory(int) override { return false; }
    bool reset() override { return false; }
    bool selfTest() override { return !silent; }
    // The five values differ from one another, so a figure published under the wrong name shows up
    // in a test.
    std::optional<double> voltageSetting() override { return reading(5.0); }
    std::optional<double> currentSetting() override { return reading(1.0); }
    std::optional<double> measuredVoltage() override { return reading(12.34); }
    std::optional<double> measuredCurrent() override { return reading(0.567); }
    std::optional<double> measuredPower() override { return reading(7.0); }
    std::optional<unsigned char> status() override
    {
        // The type is spelled out because nullopt and a plain byte have no common type for the
        // conditional operator.
        return silent ? std::nullopt : std::optional<unsigned char>(statusByte);
    }
    ScpiConditions::Snapshot conditions() override { return {}; }
    std::optional<QString> model() override { return std::nullopt; }
    std::optional<QString> supplyIdentity() override { return std::nullopt; }

private:
    bool record(const QString &call)
    {
        QMutexLocker lock(&mutex);
        recorded << call;
        return !silent;
    }
    std::optional<double> reading(double value)
    {
        QMutexLocker lock(&mutex);
        // Counted before the silence is looked at: a reading that fails was still asked for, and
        // scrapeReadsFreshOrLeavesOut() relies on that to see that a silent supply was tried
        // again.
        ++reads;
        if (silent)
            return std::nullopt;
        return value;
    }

    // Mutable so that the const getters can lock it.
    mutable QMutex mutex;
    QStringList recorded;
    int reads = 0;
};

struct Reply
{
    // Stays 0 when no status line could be read, for instance when the connection was closed
    // without an answer.
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// One request as a browser or another program sends it, answered while the
// event loop runs (the server's work is queued to it).
Reply exchange(quint16 port, const QByteArray &raw)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    // The server runs on this thread's event loop, so the loop has to be turned here or no answer
    // would come. The normal end is the server closing the connection; a reply that stays open
    // costs the full five seconds and returns what has arrived by then.
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The request can go out only once the connection stands, and the flag keeps later turns
        // from sending it again.
        if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(raw);
            sent = true;
        }
        received += socket.readAll();
        // Being unconnected means a finished reply only after something was sent; before that it
        // can mean that the connection never came about.
        if (sent && socket.state() == QAbstractSocket::UnconnectedState)
            break;
    }
    received += socket.readAll();
    Reply reply;
    // The first blank line parts headers from body. Without one, the body is left empty.
    const int split = received.indexOf("\r\n\r\n");
    reply.headers = received.left(split);
    reply.body = split < 0 ? QByteArray() : received.mid(split + 4);
    // The status is the second word of the first line: "HTTP/1.1 200 OK" gives 200.
    const QList<QByteArray> first = reply.headers.split(' ');
    if (first.size() > 1)
        reply.status = first.at(1).toInt();
    return reply;
}

QByteArray get(const QByteArray &path, const QByteArray &host)
{
    // Connection: close makes the server hang up after its reply, which is what exchange() waits
    // for.
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

QByteArray post(const QByteArray &body, const QByteArray &host, const QByteArray &extraHeaders)
{
    // The extra headers are pasted in as they are, so a non-empty value must end in a line break
    // or it would run into Content-Length. The length is taken from the body: "voltage=5" gives 9.
    return "POST /set HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\nContent-Type: text/plain\r\n"
        + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray tokenOf(const QByteArray &page)
{
    // The token is the 32 characters after this marker. A page without the marker gives an empty
    // token, which a test has to rule out before it compares two of them.
    const QByteArray marker("name=\"voltiqon-token\" content=\"");
    const int at = page.indexOf(marker);
    return at < 0 ? QByteArray() : page.mid(at + marker.size(), 32);
}

QStringList sampleNames(const QByteArray &metrics)
{
    QStringList names;
    for (const QByteArray &line : metrics.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A name ends at the brace when the line has labels, otherwise at the blank before the
        // value. Comparing whole names avoids false hits in the # lines, which carry metric names
        // too.
        names << QString::fromLatin1(line.left(line.indexOf(line.contains('{') ? '{' : ' ')));
    }
    return names;
}

} // namespace

// Runs each test against its own supply and server, built in init() and taken down in cleanup().
// The first tests call the host, origin and metrics functions directly; the later ones go through
// the listening server. Since the server lives on the test's own thread, waiting has to turn the
// event loop, as exchange(), the QTRY macros and qWait() do.
class TestWeb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostNames_data();
    void hostNames();
    void origins_data();
    void origins();
    void metricsLeaveOutWhatIsNotFresh();
    void metricsLabelsEscaped();

    void foreignHostRefused_data();
    void foreignHostRefused();
    void setsNeedThePagesToken_data();
    void setsNeedThePagesToken();
    void setsHeldToWhatMayBeSetNow_data();
    void setsHeldToWhatMayBeSetNow();
    void watchOnlyRefusesSets();
    void aRestartedOwnerHasANewToken();
    void aSeventeenthViewerGets503();
    void headersBeyondTheMemoryRefused();
    void connectionsBeyondTheLimitClosed();
    void aSilentConnectionClosed();
    void scrapeReadsFreshOrLeavesOut();
    void scrapeIsNoViewer();
    void pollsOnlyWhileSomeoneWatches();

private:
    // The port is asked for at each call because the system picks it when the server starts
    // listening.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server->port()); }
    // Loads the page as a browser would and takes the token out of it, so a call is a full request
    // of its own.
    QByteArray token() { return tokenOf(exchange(server->port(), get("/", host())).body); }

    // Declared before the server, which is built on it, so that it is also destroyed after it.
    // cleanup() keeps the same order.
    std::unique_ptr<TableSupply> supply;
    std::unique_ptr<WebServer> server;
};

void TestWeb::init()
{
    supply = std::make_unique<TableSupply>();
    server = std::make_unique<WebServer>(*supply);
    // Port 0 lets the system choose a free port, so test programs running side by side do not
    // collide.
    QVERIFY2(server->listen(QHostAddress::LocalHost, 0), qPrintable(server->errorString()));
}

void TestWeb::cleanup()
{
    server.reset();
    supply.reset();
}

void TestWeb::hostNames_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("localhost with the port") << QByteArray("localhost:8080") << true;
    QTest::newRow("localhost without a port") << QByteArray("localhost") << true;
    QTest::newRow("upper case") << QByteArray("LOCALHOST:8080") << true;
    QTest::newRow("IPv4 loopback") << QByteArray("127.0.0.1:8080") << true;
    // An IPv6 address has colons of its own; the brackets tell them from the one before the port.
    QTest::newRow("IPv6 loopback") << QByteArray("[::1]:8080") << true;
    QTest::newRow("IPv6 loopback without a port") << QByteArray("[::1]") << true;
    // The listening address that hostNames() passes to ownHostNames(). The row with the
    // neighbouring address shows that nothing beyond this one is let in.
    QTest::newRow("listening address") << QByteArray("192.0.2.7:8080") << true;
    // Taken from the machine at run time, so the row holds wherever the test runs.
    QTest::newRow("host name") << QByteArray(QHostInfo::localHostName().toLatin1() + ":8080") << true;
    QTest::newRow("host name .local") << QByteArray(QHostInfo::localHostName().toLatin1() + ".local:8080") << true;
    QTest::newRow("another port") << QByteArray("localhost:8081") << false;
    QTest::newRow("a rebinding name") << QByteArray("attacker.example:8080") << false;
    // The name has to match as a whole; a comparison of endings would let this one through.
    QTest::newRow("a name ending in ours") << QByteArray("evil-localhost:8080") << false;
    QTest::newRow("another address") << QByteArray("192.0.2.8:8080") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("port not a number") << QByteArray("localhost:80x") << false;
    QTest::newRow("bracket not closed") << QByteArray("[::1:8080") << false;
    QTest::newRow("user part") << QByteArray("localhost@attacker.example") << false;
}

void TestWeb::hostNames()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    QCOMPARE(hostAllowed(host, ownHostNames(QHostAddress(QStringLiteral("192.0.2.7"))), 8080), allowed);
}

void TestWeb::origins_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("the page itself") << QByteArray("http://localhost:8080") << true;
    QTest::newRow("IPv6 loopback") << QByteArray("http://[::1]:8080") << true;
    QTest::newRow("another local port") << QByteArray("http://localhost:8000") << false;
    // A browser leaves the port out of an origin when it is the default, so this means port 80 and
    // not 8080. A Host without a port passes in hostNames_data(); an origin does not.
    QTest::newRow("port 80 left out") << QByteArray("http://localhost") << false;
    QTest::newRow("another site") << QByteArray("http://attacker.example:8080") << false;
    QTest::newRow("https") << QByteArray("https://localhost:8080") << false;
    // Browsers send the word null as the origin of pages that have none of their own, such as
    // sandboxed frames.
    QTest::newRow("null") << QByteArray("null") << false;
}

void TestWeb::origins()
{
    QFETCH(QByteArray, origin);
    QFETCH(bool, allowed);
    QCOMPARE(originAllowed(origin, ownHostNames(QHostAddress(QHostAddress::LocalHost)), 8080), allowed);
}

void TestWeb::metricsLeaveOutWhatIsNotFresh()
{
    WebFigures figures;
    // An arbitrary moment in milliseconds. metricsText() is given the time, so ages can be set up
    // by subtraction and nothing has to wait.
    const qint64 now = 1000000;
    figures.measuredVolts.set(12.34, now - 200);
    figures.measuredAmps.set(0.5, now - MetricsFreshMs - 1); // a second and more: stale
    figures.setVolts.set(std::nullopt, now);                 // the supply gave none
    figures.answering = true;
    WebCounts counts;
    counts.exchanges = 7;
    const QByteArray text = metricsText(figures, counts, now);
    const QStringList names = sampleNames(text);
    // The line breaks on both sides pin the whole line: the name starts it and the value ends it,
    // so 12.345 would not pass for 12.34.
    QVERIFY(text.contains("\nvoltiqon_measured_volts 12.34\n"));
    QVERIFY(!names.contains(QStringLiteral("voltiqon_measured_amperes")));
    QVERIFY(!names.contains(QStringLiteral("voltiqon_set_volts")));
    QVERIFY(!names.contains(QStringLiteral("voltiqon_measured_watts")));
    QVERIFY(!names.contains(QStringLiteral("voltiqon_unit_info"))); // no unit identified
    QVERIFY(!names.contains(QStringLiteral("voltiqon_log_charge_ampere_hours")));
    QVERIFY(text.contains("\nvoltiqon_exchanges_total 7\n"));
    QVERIFY(text.contains("# TYPE voltiqon_exchanges_total counter\n"));
    QVERIFY(text.contains("\nvoltiqon_supply_answering 1\n"));
}

void TestWeb::metricsLabelsEscaped()
{
    WebFigures figures;
    // The three characters that need escaping in a label value: a quote, a backslash and a line
    // break. Left raw, the quote would end the label early and the line break would split the
    // sample in two.
    figures.model = QStringLiteral("KA\"3005\\P\nX");
    figures.port = QStringLiteral("korad");
    figures.ratedVolts = 30.0;
    figures.ratedAmps = 5.0;
    figures.answering = true;
    const QByteArray text = metricsText(figures, WebCounts(), 0);
    QVERIFY2(text.contains("voltiqon_unit_info{model=\"KA\\\"3005\\\\P\\nX\",port=\"korad\",rated_volts=\"30\","
                           "rated_amperes=\"5\"} 1\n"),
             text.constData());
    // A silent supply may be another unit when it speaks again: none is named.
    figures.answering = false;
    QVERIFY(!sampleNames(metricsText(figures, WebCounts(), 0)).contains(QStringLiteral("voltiqon_unit_info")));
}

void TestWeb::foreignHostRefused_data()
{
    QTest::addColumn<QByteArray>("raw");
    const QByteArray foreign("attacker.example");
    QTest::newRow("page") << get("/", foreign);
    QTest::newRow("metrics") << get("/metrics", foreign);
    QTest::newRow("stream") << get("/events", foreign);
    // The token is right, so the Host is the one reason left to refuse. It is a placeholder
    // because Qt Test calls the _data slot before init(), when no server is up yet. It sits in a
    // header, so replacing it leaves Content-Length correct.
    QTest::newRow("set") << post("voltage=5", foreign, "X-Voltiqon-Token: @TOKEN@\r\n");
    QTest::newRow("no host at all") << QByteArray("GET / HTTP/1.0\r\n\r\n");
}

void TestWeb::foreignHostRefused()
{
    QFETCH(QByteArray, raw);
    raw.replace("@TOKEN@", token());
    // Taken after token() has loaded the page, so that the count covers the foreign request alone.
    const int readsBefore = supply->readings();
    const Reply reply = exchange(server->port(), raw);
    QVERIFY2(reply.status == 403 || reply.status == 400, reply.headers.constData());
    QVERIFY(!reply.body.contains("voltiqon-token"));
    QVERIFY(supply->calls().isEmpty());
    QCOMPARE(supply->readings(), readsBefore);
}

void TestWeb::setsNeedThePagesToken_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("done");
    QTest::newRow("the page's token") << QByteArray("X-Voltiqon-Token: @TOKEN@\r\n") << true;
    QTest::newRow("the page's token and origin")
        << QByteArray("X-Voltiqon-Token: @TOKEN@\r\nOrigin: http://@HOST@\r\n") << true;
    QTest::newRow("no token") << QByteArray() << false;
    // As long as a real token, so it is the content that fails and not the length.
    QTest::newRow("a wrong token") << QByteArray("X-Voltiqon-Token: 0123456789abcdef0123456789abcdef\r\n") << false;
    QTest::newRow("the token in the body's place") << QByteArray("X-Voltiqon-Token: \r\n") << false;
    // From here on the token is right: the Origin header with another port, and Sec-Fetch-Site in
    // the next row, must each be enough for a refusal.
    QTest::newRow("another local origin")
        << QByteArray("X-Voltiqon-Token: @TOKEN@\r\nOrigin: http://127.0.0.1:1\r\n") << false;
    QTest::newRow("another site") << QByteArray("X-Voltiqon-Token: @TOKEN@\r\nSec-Fetch-Site: cross-site\r\n") << false;
}

void TestWeb::setsNeedThePagesToken()
{
    QFETCH(QByteArray, headers);
    QFETCH(bool, done);
    // Filled in here because the token and the port exist only once init() has started the server.
    headers.replace("@TOKEN@", token()).replace("@HOST@", host());
    const Reply reply = exchange(server->port(), post("voltage=5", host(), headers));
    QCOMPARE(reply.status, done ? 200 : 403);
    // The list is compared as a whole: an accepted set reaches the supply exactly once, a refused
    // one not at all.
    QCOMPARE(supply->calls(), done ? QStringList{QStringLiteral("setVoltage 5")} : QStringList());
}

void TestWeb::setsHeldToWhatMayBeSetNow_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("says"); // what a refusal tells the page, where it matters
    QTest::newRow("a voltage") << QByteArray("voltage=12.5") << false << 200 << QStringLiteral("setVoltage 12.5")
                               << QByteArray();
    // The limit itself may be set; 30.01 below is the first row beyond it.
    QTest::newRow("the rating") << QByteArray("voltage=30") << false << 200 << QStringLiteral("setVoltage 30")
                                << QByteArray();
    QTest::newRow("a current") << QByteArray("current=0.25") << false << 200 << QStringLiteral("setCurrent 0.25")
                               << QByteArray();
    QTest::newRow("output on") << QByteArray("output=on") << false << 200 << QStringLiteral("switch 0 1")
                               << QByteArray();
    // 422 is for a proper number outside 0 to the limit. Text that gives no finite number gets 400
    // further down, including 1e999, which is more than a double can hold.
    QTest::newRow("above the rating") << QByteArray("voltage=30.01") << false << 422 << QString() << QByteArray();
    // Told as it was sent: rounded, it would read as the limit itself.
    QTest::newRow("just above the rating") << QByteArray("voltage=30.00001") << false << 422 << QString()
                                           << QByteArray("30.00001 V may not be set now: 0 to 30 V.");
    QTest::newRow("a current above") << QByteArray("current=5.1") << false << 422 << QString() << QByteArray();
    QTest::newRow("below zero") << QByteArray("voltage=-1") << false << 422 << QString() << QByteArray();
    QTest::newRow("not a number") << QByteArray("voltage=nan") << false << 400 << QString() << QByteArray();
    QTest::newRow("infinite") << QByteArray("voltage=1e999") << false << 400 << QString() << QByteArray();
    QTest::newRow("a comma") << QByteArray("voltage=12,5") << false << 400 << QString() << QByteArray();
    QTest::newRow("not a set") << QByteArray("reset=1") << false << 400 << QString() << QByteArray();
    QTest::newRow("output half on") << QByteArray("output=1") << false << 400 << QString() << QByteArray("on or off");
    // A body of 408 bytes, refused for its length with 413 before its digits count for anything.
    QTest::newRow("too long") << QByteArray("voltage=" + QByteArray(400, '1')) << false << 413 << QString()
                              << QByteArray();
    QTest::newRow("during a play") << QByteArray("voltage=5") << true << 409 << QString() << QByteArray();
}

void TestWeb::setsHeldToWhatMayBeSetNow()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, locked);
    QFETCH(int, status);
    QFETCH(QString, call);
    QFETCH(QByteArray, says);
    // The lock does not keep the page from loading, so token() still works and the 409 comes from
    // the set.
    supply->locked = locked;
    const Reply reply = exchange(server->port(), post(body, host(), "X-Voltiqon-Token: " + token() + "\r\n"));
    QCOMPARE(reply.status, status);
    QCOMPARE(supply->calls(), call.isEmpty() ? QStringList() : QStringList{call});
    // A refusal says why, for the page to show.
    if (status != 200)
        QVERIFY(!reply.body.trimmed().isEmpty());
    QVERIFY2(reply.body.contains(says), reply.body.constData());
}

void TestWeb::watchOnlyRefusesSets()
{
    server->setWatchOnly(true);
    // The token is fetched as usual, so what is tested is the watch-only switch and not a
    // forgotten header. The scrape at the end shows that reading goes on.
    const Reply reply = exchange(server->port(), post("voltage=5", host(), "X-Voltiqon-Token: " + token() + "\r\n"));
    QCOMPARE(reply.status, 403);
    QVERIFY(supply->calls().isEmpty());
    QCOMPARE(exchange(server->port(), get("/metrics", host())).status, 200);
}

// A page from before the owner started again holds a token that is no
// more; its stream, once it reconnects, brings the new one.
void TestWeb::aRestartedOwnerHasANewToken()
{
    const QByteArray before = token();
    // Listening again on the same port keeps the page's address, so the old page can still reach
    // the owner and the token is all that has changed.
    const quint16 port = server->port();
    server->close();
    QVERIFY2(server->listen(QHostAddress::LocalHost, port), qPrintable(server->errorString()));
    const QByteArray after = token();
    // An empty token would also differ from the old one, so it is ruled out first.
    QVERIFY(!after.isEmpty() && after != before);
    QCOMPARE(exchange(port, post("voltage=5", host(), "X-Voltiqon-Token: " + before + "\r\n")).status, 403);
    QVERIFY(supply->calls().isEmpty());

    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(viewer.waitForConnected(2000));
    viewer.write(get("/events", host()));
    QByteArray stream;
    // The stream arrives in pieces and the token may be cut between two of them, so the text is
    // gathered across the retries and searched as a whole.
    QTRY_VERIFY((stream += viewer.readAll()).contains("\"token\":\"" + after + "\""));
    QCOMPARE(exchange(port, post("voltage=5", host(), "X-Voltiqon-Token: " + after + "\r\n")).status, 200);
}

void TestWeb::aSeventeenthViewerGets503()
{
    QSignalSpy counted(server.get(), &WebServer::viewerCountChanged);
    std::vector<std::unique_ptr<QTcpSocket>> viewers;
    // These sockets stay open on purpose: a viewer counts for as long as its stream does.
    for (int i = 0; i < WebServer::MaxViewers; ++i) {
        viewers.push_back(std::make_unique<QTcpSocket>());
        viewers.back()->connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(viewers.back()->waitForConnected(2000));
        viewers.back()->write(get("/events", host()));
    }
    // The count rises as the event loop handles the requests, so it is waited for. Asking for one
    // viewer more before that could find a free place.
    QTRY_COMPARE(server->viewerCount(), WebServer::MaxViewers);
    for (const auto &viewer : viewers)
        QTRY_VERIFY(viewer->bytesAvailable() > 0 || viewer->waitForReadyRead(10));
    QCOMPARE(viewers.front()->readLine().trimmed(), QByteArray("HTTP/1.1 200 OK"));

    const Reply refused = exchange(server->port(), get("/events", host()));
    QCOMPARE(refused.status, 503);
    // A page and a scrape still come while the viewers are full.
    QCOMPARE(exchange(server->port(), get("/", host())).status, 200);
    QCOMPARE(exchange(server->port(), get("/metrics", host())).status, 200);

    // The freed place has to show in the count before the next viewer asks, or that one could
    // still be refused.
    viewers.front()->abort();
    QTRY_COMPARE(server->viewerCount(), WebServer::MaxViewers - 1);
    QTcpSocket seventeenth;
    seventeenth.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(seventeenth.waitForConnected(2000));
    seventeenth.write(get("/events", host()));
    QTRY_VERIFY(seventeenth.canReadLine());
    QCOMPARE(seventeenth.readLine().trimmed(), QByteArray("HTTP/1.1 200 OK"));
    QTRY_COMPARE(server->viewerCount(), WebServer::MaxViewers);
    // Shows that the signal is sent, without fixing how often.
    QVERIFY(!counted.isEmpty());
}

// Headers larger than a connection's memory are refused by the library
// before anything of the request is handled.
void TestWeb::headersBeyondTheMemoryRefused()
{
    // The filler value alone is as large as a connection's memory, so the request exceeds it
    // whatever the other headers add.
    const QByteArray filler = "X-Filler: " + QByteArray(int(WebServer::ConnectionMemoryBytes), 'a') + "\r\n";
    const Reply reply = exchange(
        server->port(), "GET /metrics HTTP/1.1\r\nHost: " + host() + "\r\n" + filler + "Connection: close\r\n\r\n");
    // The library may answer 431 or 413, or close without a readable status, which exchange()
    // reports as 0. The supply must not have been read in any of these cases.
    QVERIFY2(reply.status == 431 || reply.status == 413 || reply.status == 0, reply.headers.constData());
    QCOMPARE(supply->readings(), 0);
}

// Connections beyond the limit are closed at once; those within it are
// served.
void TestWeb::connectionsBeyondTheLimitClosed()
{
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Connected but sending nothing yet, these use up connections without becoming viewers.
    for (unsigned i = 0; i < WebServer::MaxConnections; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(held.back()->waitForConnected(2000));
    }
    // A client counts as connected once the system has completed the handshake, which can be
    // before the server has taken the connection in. The pause lets the server catch up, so that
    // the next one is truly beyond the limit.
    QTest::qWait(200);
    QTcpSocket beyond;
    beyond.connectToHost(QHostAddress::LocalHost, server->port());
    // Succeeds even beyond the limit, for the same reason; the refusal shows only when the server
    // closes the connection.
    QVERIFY(beyond.waitForConnected(2000));
    beyond.write(get("/", host()));
    QTRY_COMPARE(beyond.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!beyond.readAll().contains("200 OK"));
    // The oldest held connection sends its first request now: turning the extra one away must not
    // have cost it its place.
    held.front()->write(get("/", host()));
    QTRY_VERIFY(held.front()->bytesAvailable() > 0 || held.front()->waitForReadyRead(10));
    QVERIFY(held.front()->readLine().startsWith("HTTP/1.1 200"));
}

// A connection that sends nothing is closed after the idle time, so that
// silent peers do not hold the connections.
void TestWeb::aSilentConnectionClosed()
{
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(silent.waitForConnected(2000));
    QElapsedTimer clock;
    clock.start();
    // Five seconds of slack on top of the idle time for a slow machine. The check below allows one
    // second less than the idle time, so closing at once would fail too.
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState,
                              int(WebServer::IdleTimeoutSeconds + 5) * 1000);
    QVERIFY(clock.elapsed() >= qint64(WebServer::IdleTimeoutSeconds - 1) * 1000);
}

void TestWeb::scrapeReadsFreshOrLeavesOut()
{
    // Silent from the very first scrape, so there is no earlier reading the server could fall back
    // on. The scrape itself still succeeds and reports the supply as not answering.
    supply->silent = true;
    Reply reply = exchange(server->port(), get("/metrics", host()));
    QCOMPARE(reply.status, 200);
    QStringList names = sampleNames(reply.body);
    // A silent supply: no reading is made up, and none kept from before.
    QVERIFY(!names.contains(QStringLiteral("voltiqon_measured_volts")));
    QVERIFY(!names.contains(QStringLiteral("voltiqon_set_volts")));
    QVERIFY(!names.contains(QStringLiteral("voltiqon_output_on")));
    QVERIFY(reply.body.contains("\nvoltiqon_supply_answering 0\n"));

    // The next scrape follows at once and must already have values: a failed reading may not be
    // kept for the second that a good one is.
    supply->silent = false;
    reply = exchange(server->port(), get("/metrics", host()));
    QVERIFY(reply.body.contains("\nvoltiqon_measured_volts 12.34\n"));
    QVERIFY(reply.body.contains("\nvoltiqon_measured_amperes 0.567\n"));
    QVERIFY(reply.body.contains("\nvoltiqon_set_volts 5\n"));
    QVERIFY(reply.body.contains("\nvoltiqon_supply_answering 1\n"));
    // Within a second the readings at hand serve the next scrape.
    const int reads = supply->readings();
    exchange(server->port(), get("/metrics", host()));
    QCOMPARE(supply->readings(), reads);
    // After it, the supply is asked again; a supply fallen silent
    // meanwhile leaves its gauges out.
    QTest::qWait(int(MetricsFreshMs) + 100);
    // Set after the wait, so the good readings have expired by the time the supply stops
    // answering.
    supply->silent = true;
    reply = exchange(server->port(), get("/metrics", host()));
    QVERIFY(supply->readings() > reads);
    QVERIFY(!sampleNames(reply.body).contains(QStringLiteral("voltiqon_measured_volts")));
}

void TestWeb::scrapeIsNoViewer()
{
    // Polling is switched on, so a scrape mistaken for a viewer would set off readings in the wait
    // below.
    server->setPollsForViewers(true);
    exchange(server->port(), get("/metrics", host()));
    // Taken after the scrape, whose own readings are expected.
    const int reads = supply->readings();
    QTest::qWait(3 * WebServer::PollEveryMs);
    QCOMPARE(supply->readings(), reads);
    QCOMPARE(server->viewerCount(), 0);
}

void TestWeb::pollsOnlyWhileSomeoneWatches()
{
    server->setPollsForViewers(true);
    QTest::qWait(3 * WebServer::PollEveryMs);
    QCOMPARE(supply->readings(), 0);
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(viewer.waitForConnected(2000));
    viewer.write(get("/events", host()));
    // Six is more than the five getters give when each is called once, so a second round of
    // polling must have come.
    QTRY_VERIFY(supply->readings() >= 6);
    // The figures the viewer gets are the supply's.
    QByteArray stream;
    QTRY_VERIFY((stream += viewer.readAll()).contains("\"measuredVolts\":{\"ageMs\""));
    QVERIFY(stream.contains("\"value\":12.34"));
    viewer.abort();
    QTRY_COMPARE(server->viewerCount(), 0);
    // One period for a poll already under way to finish before the count is taken; three more must
    // then pass without a reading.
    QTest::qWait(WebServer::PollEveryMs);
    const int reads = supply->readings();
    QTest::qWait(3 * WebServer::PollEveryMs);
    QCOMPARE(supply->readings(), reads);
}

// The sockets need an event loop but no window, so a main with QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestWeb)
#include "tst_web.moc"
