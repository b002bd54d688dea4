// The window as the supply's instrument: a client on its local socket or on
// TCP gets the supply's own answers while the window polls or logs; a set
// from a client moves the knob and the display and reaches the supply once;
// a set while a play drives the supply is refused; the Config tab's "Remote"
// group listens as chosen and says what it serves, what it cannot and whom
// it refused.

#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/process/runtimefolder.h"
#include "core/remote/closingline.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteserver.h"
#include "core/text/programversion.h"
#include "core/web/webserver.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/lcdpicture.h"
#include "support/teststand.h"
#include "support/toolprocess.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <qwt_knob.h>

#include <memory>

namespace {

// A client that waits for its answers with the event loop running, as the
// window answers from its own.
QByteArray ask(QIODevice &socket, const QByteArray &line, int timeoutMs = 3000)
{
    socket.write(line + '\n');
    QElapsedTimer clock;
    clock.start();
    while (!socket.canReadLine() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
}

std::unique_ptr<QLocalSocket> localClient(const hmi &w)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(w.remoteServer->localPath());
    return socket;
}

// Checks the port choice of that number.
void choosePort(hmi &window, int number)
{
    for (QRadioButton *radio : window.ui.groupBox->findChildren<QRadioButton *>()) {
        radio->setAutoExclusive(false);
        radio->setChecked(radio->objectName() == QStringLiteral("radioCOM%1").arg(number));
        radio->setAutoExclusive(true);
    }
}

// A TCP port that nothing listens on at the moment.
// One HTTP request, answered while the event loop runs; the whole reply.
QByteArray http(quint16 port, const QByteArray &raw)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return QByteArray();
    socket.write(raw);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        QTest::qWait(5);
        reply += socket.readAll();
    }
    return reply + socket.readAll();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class RemoteWindowTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // As the program runs: the link and the clients' lines on the line's thread.
    void init() { LineWorker::setInlineWork(false); }

    // The readings a client asks for are the supply's, whatever the window
    // does meanwhile, and the window keeps doing it.
    void servesWhileTheWindowWorks_data()
    {
        QTest::addColumn<bool>("logging");
        QTest::newRow("polling") << false;
        QTest::newRow("logging") << true;
    }

    void servesWhileTheWindowWorks()
    {
        QFETCH(bool, logging);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(5.0, 1.0));
        if (logging) {
            w.logStops = StopConditions();
            w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("100ms"));
            w.ui.Button_LogStart->click();
        }
        auto client = localClient(w);
        QVERIFY(client->waitForConnected(2000));
        QTRY_COMPARE(w.ui.label_RemoteClients->text(), QStringLiteral("1 remote client"));

        for (int round = 0; round < 10; ++round) {
            const double volts = round % 2 == 0 ? 6.0 : 8.0;
            bench.supply.driveLoad(volts, 1.0);
            const QByteArray answer = ask(*client, "MEAS:VOLT?;:MEAS:CURR?");
            const QList<QByteArray> values = answer.split(';');
            QCOMPARE(values.size(), 2);
            QCOMPARE(values.at(0).toDouble(), volts);
            QCOMPARE(values.at(1).toDouble(), volts / 10.0);
        }
        if (logging) {
            // The log goes on: its timer is set again after each step, and a
            // step may be on the line as the answer comes.
            QVERIFY(w.logRun);
            QTRY_VERIFY(w.logTimer->isActive());
            QTRY_VERIFY(bench.supply.commands().count(QStringLiteral("IOUT1?")) > 20);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(lcdShows(w.ui.lcdVoltage, QStringLiteral("8.00")), 2000);
        }
        client.reset();
        QTRY_COMPARE(w.ui.label_RemoteClients->text(), QStringLiteral("No remote client"));
    }

    // The status registers follow the supply as the window serves it: CV
    // and CC as the emulator regulates, and OPERation bit 12 while a log
    // drives the supply; the events latch each rise.
    void statusRegisters()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(5.0, 1.0));
        auto client = localClient(w);
        QVERIFY(client->waitForConnected(2000));
        QCOMPARE(ask(*client, "STAT:OPER:COND?;:STAT:QUES:COND?"), QByteArray("2304;0"));
        bench.supply.driveLoad(5.0, 0.2);
        QCOMPARE(ask(*client, "STAT:OPER:COND?;:STAT:QUES:COND?"), QByteArray("3072;1"));

        w.logStops = StopConditions();
        w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("100ms"));
        w.ui.Button_LogStart->click();
        QTRY_VERIFY(w.logRun != nullptr);
        QCOMPARE(ask(*client, "STAT:OPER:COND?"), QByteArray("7168"));
        w.ui.Button_LogStop->click();
        QTRY_VERIFY(w.logRun == nullptr);
        QCOMPARE(ask(*client, "STAT:OPER:COND?;EVEN?;EVEN?"), QByteArray("3072;7424;0"));
        QCOMPARE(ask(*client, "STAT:QUES?;*STB?;:SYST:ERR?"), QByteArray("1;0;0,\"No error\""));
    }

    // A lab's generic driver on PyVISA, the same as against serve, against
    // the window's TCP port while the window polls.
    void labDriverThroughTheWindow()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(1.0, 1.0));
        const quint16 port = freePort();
        w.ui.spinBox_RemotePort->setValue(port);
        w.ui.checkBox_RemoteServe->click();
        QVERIFY(w.remoteServer->tcpListening());

        QProcess driver;
        driver.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(PYVISA_DRIVER), QStringLiteral("--port"), QString::number(port)});
        QVERIFY(driver.waitForStarted());
        // The window answers from the event loop the test keeps running.
        QElapsedTimer clock;
        clock.start();
        while (driver.state() != QProcess::NotRunning && clock.elapsed() < 60000)
            QTest::qWait(10);
        const QByteArray said = driver.readAllStandardError() + driver.readAllStandardOutput();
        QVERIFY2(driver.state() == QProcess::NotRunning, said.constData());
        QVERIFY2(driver.exitStatus() == QProcess::NormalExit && driver.exitCode() == 0, said.constData());
        QTRY_VERIFY(!w.outputOn);
        // The choice is kept for the next window; the next test starts without it.
        w.ui.checkBox_RemoteServe->click();
        QVERIFY(!w.remoteServer->tcpListening());
    }

    // A client's set reaches the supply once, and the window shows it as if
    // the knob had been turned there.
    void clientSetsMoveTheKnobs()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        auto client = localClient(w);
        QVERIFY(client->waitForConnected(2000));

        bench.supply.emulator.clearTranscript();
        QCOMPARE(ask(*client, "VOLT 7.5;CURR 0.25;:OUTP ON;*OPC?"), QByteArray("1"));
        QTRY_COMPARE(w.voltKnob->value(), 7.5);
        QTRY_VERIFY(lcdShows(w.ui.lcdVoltage, QStringLiteral("7.50")));
        QTRY_COMPARE(w.ampereKnob->value(), 0.25);
        QTRY_VERIFY(lcdShows(w.ui.lcdCurrent, QStringLiteral("0.250")));
        QTRY_VERIFY(w.outputOn);
        QVERIFY(w.ui.checkBox_Output->isChecked());
        const QStringList sent = bench.supply.commands();
        QCOMPARE(sent.count(QStringLiteral("VSET1:07.50")), 1);
        QCOMPARE(sent.count(QStringLiteral("ISET1:0.250")), 1);
        QCOMPARE(sent.count(QStringLiteral("OUT1")), 1);
        QCOMPARE(ask(*client, "SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // While a play drives the supply a client may read, not set.
    void setsRefusedDuringAPlay()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        for (int row = 0; row < 100; ++row)
            w.voltageModel->setItem(row, 0, new QStandardItem(QStringLiteral("4")));
        w.ui.comboBox_PlayTime->setCurrentIndex(3);
        w.ui.Button_VoltPlayRun->click();
        QVERIFY(w.playTimer->isActive());
        auto client = localClient(w);
        QVERIFY(client->waitForConnected(2000));

        bench.supply.emulator.clearTranscript();
        client->write("VOLT 3\n");
        QCOMPARE(ask(*client, "SYST:ERR?").left(4), QByteArray("-221"));
        QVERIFY(!bench.supply.commands().contains(QStringLiteral("VSET1:03.00")));
        QVERIFY(!ask(*client, "MEAS:VOLT?").isEmpty());
        w.ui.Button_VoltPlayStop->click();
        client->write("VOLT 3\n");
        QCOMPARE(ask(*client, "SYST:ERR?"), QByteArray("0,\"No error\""));
        QTRY_VERIFY(bench.supply.commands().contains(QStringLiteral("VSET1:03.00")));
    }

    // voltiqon-cli on the window's port goes through the window: the same
    // lines and exit statuses as on the port, the window's poll beside it.
    void toolThroughTheWindow()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(6.0, 1.0));
        const auto tool = [](const QStringList &arguments, QString *out) -> int {
            ToolProcess process;
            process.start(QStringLiteral(VOLTIQON_CLI), arguments);
            // The window answers from the event loop the test keeps running.
            QElapsedTimer clock;
            clock.start();
            while (process.state() != QProcess::NotRunning && clock.elapsed() < 10000)
                QTest::qWait(10);
            *out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
            return process.state() == QProcess::NotRunning ? process.exitCode() : -1;
        };
        QString out;
        QCOMPARE(tool({"read"}, &out), 0);
        QCOMPARE(out, QStringLiteral("6.00 0.600\n"));
        QCOMPARE(tool({"set-voltage", "4"}, &out), 0);
        QTRY_COMPARE(w.voltKnob->value(), 4.0);
        QCOMPARE(tool({"set-voltage", "31"}, &out), 2);
        QVERIFY(!bench.supply.commands().contains(QStringLiteral("VSET1:31.00")));

        for (int row = 0; row < 100; ++row)
            w.voltageModel->setItem(row, 0, new QStandardItem(QStringLiteral("4")));
        w.ui.comboBox_PlayTime->setCurrentIndex(3);
        w.ui.Button_VoltPlayRun->click();
        QCOMPARE(tool({"set-voltage", "5"}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("playing or recording")), qPrintable(out));
        w.ui.Button_VoltPlayStop->click();
    }

    // A runtime folder others may enter holds no socket of the window's: the
    // Remote group and the status line say why, and the window works on.
    void runtimeFolderOthersMayEnter()
    {
        // Without what the tests before left in it.
        QDir(runtimeFolder()).removeRecursively();
        QVERIFY(makeRuntimeFolder());
        const QString folder = runtimeFolder();
        QVERIFY(QFile::setPermissions(folder,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
        struct Restore
        {
            QString folder;
            ~Restore()
            {
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            }
        } restore{folder};
        const QString refusal = runtimeFolderRefusal();
        QVERIFY(refusal.contains(QStringLiteral("lets other users in (mode 0705")));
        {
            WindowBench bench;
            hmi &w = *bench.window;
            QVERIFY(bench.connectPolling(6.0, 1.0));
            QCOMPARE(w.ui.label_RemoteSocket->text(), QStringLiteral("No local socket: ") + refusal);
            QCOMPARE(w.statusBar()->currentMessage(), runtimeFolderRefusedText(refusal));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
            QTRY_VERIFY_WITH_TIMEOUT(lcdShows(w.ui.lcdVoltage, QStringLiteral("6.00")), 5000);
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // An unplug and a Connect to the same device (its link resolved) keep
    // every client, local and TCP, connected: while the supply is away
    // their queries get no number and -240, and after the Connect its
    // readings again. A Connect to another device tells each client why and
    // closes it.
    void clientsAcrossAConnect()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        const quint16 port = freePort();
        w.ui.spinBox_RemotePort->setValue(port);
        w.ui.checkBox_RemoteServe->click();
        QVERIFY(w.remoteServer->tcpListening());
        auto local = localClient(w);
        QVERIFY(local->waitForConnected(2000));
        QTcpSocket tcp;
        tcp.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(tcp.waitForConnected(2000));
        const std::vector<QIODevice *> clients = {local.get(), &tcp};
        for (QIODevice *client : clients)
            QCOMPARE(ask(*client, "MEAS:VOLT?"), QByteArray("5.00"));

        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 3000);
        for (QIODevice *client : clients) {
            QCOMPARE(ask(*client, "MEAS:VOLT?"), QByteArray("9.91E37"));
            QVERIFY(ask(*client, "SYST:ERR?").startsWith("-240,"));
        }
        QVERIFY(bench.supply.emulator.plugIn());
        bench.supply.driveLoad(6.0, 1.0);
        w.ui.Button_Connect->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.serial->port().isOpen(), 3000);
        // Each answer waits on the line's queue behind the Connect's own
        // exchanges.
        for (QIODevice *client : clients)
            QCOMPARE(ask(*client, "MEAS:VOLT?"), QByteArray("6.00"));
        QCOMPARE(local->state(), QLocalSocket::ConnectedState);
        QCOMPARE(tcp.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(w.ui.label_RemoteClients->text(), QStringLiteral("2 remote clients"));

        // Another device: the clients are told, then closed; the new
        // device's socket serves.
        EmulatedSupply other;
        QVERIFY(other.plugInAs(QStringLiteral("COM3")));
        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 3000);
        choosePort(w, 3);
        w.ui.Button_Connect->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.serial->port().isOpen(), 3000);
        const QString device = QFileInfo(QStringLiteral("/dev/COM3")).canonicalFilePath();
        for (QIODevice *client : clients) {
            QTRY_VERIFY(client->canReadLine());
            QCOMPARE(client->readLine(), otherDeviceClosingLine(device) + '\n');
        }
        QTRY_COMPARE(local->state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(tcp.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(w.ui.label_RemoteClients->text(), QStringLiteral("No remote client"));
        QCOMPARE(w.remoteServer->localPath(), ownerSocketPath(QStringLiteral("COM3")));
        auto next = localClient(w);
        QVERIFY(next->waitForConnected(2000));
        QVERIFY(ask(*next, "*IDN?").startsWith("Voltiqon,"));
        // The choice is kept for the next window: leave it off as found.
        w.ui.checkBox_RemoteServe->click();
    }

    // TCP is off until chosen; then it listens on the chosen port of this
    // machine, says so, says a port it cannot have, refuses a client past
    // the most it serves, and stops when unchosen.
    void tcpAsChosen()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        QVERIFY(!w.remoteServer->tcpListening());
        // The socket is named after the terminal the port's link points to.
        QCOMPARE(w.ui.label_RemoteSocket->text(), ownerSocketPath(QStringLiteral("korad")));
        QVERIFY(QFileInfo(w.ui.label_RemoteSocket->text()).exists());

        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        w.ui.spinBox_RemotePort->setValue(taken.serverPort());
        w.ui.checkBox_RemoteServe->click();
        QVERIFY(!w.remoteServer->tcpListening());
        QVERIFY2(w.statusBar()->currentMessage().startsWith(
                     QStringLiteral("Can not serve SCPI on port %1: ").arg(taken.serverPort())),
                 qPrintable(w.statusBar()->currentMessage()));

        const quint16 port = freePort();
        w.ui.spinBox_RemotePort->setValue(port);
        emit w.ui.spinBox_RemotePort->editingFinished();
        QVERIFY(w.remoteServer->tcpListening());
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Serving SCPI on 127.0.0.1:%1").arg(port));

        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int n = 0; n <= RemoteServer::MaxClients; ++n) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(clients.back()->waitForConnected(2000));
        }
        QTRY_VERIFY(w.statusBar()->currentMessage().startsWith(QStringLiteral("Refused a remote client")));
        QTRY_COMPARE(w.ui.label_RemoteClients->text(), QStringLiteral("8 remote clients"));
        QTRY_COMPARE(clients.back()->state(), QAbstractSocket::UnconnectedState);
        // The window's identity names the program's version, as serve's does.
        QVERIFY(!programVersion().isEmpty());
        const QString identity = QString::fromLatin1(ask(*clients.front(), "*IDN?"));
        QVERIFY2(identity.startsWith(QStringLiteral("Voltiqon,")) && identity.endsWith(",0," + programVersion()),
                 qPrintable(identity));

        w.ui.checkBox_RemoteServe->click();
        QVERIFY(!w.remoteServer->tcpListening());
    }

    // The Config tab's "Web page" group: a taken port said as SCPI's is, the
    // page's address as a link, its viewers counted; the metrics read what
    // the supply measures, and a set from the page goes through the line's
    // queue once and moves the knob as a client's set does.
    void webPageAsChosen()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(5.0, 1.0));
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        w.ui.spinBox_WebPort->setValue(taken.serverPort());
        w.ui.checkBox_WebServe->click();
        QVERIFY(!w.webServer->isListening());
        QVERIFY2(w.statusBar()->currentMessage().startsWith(
                     QStringLiteral("Can not serve the web page on port %1: ").arg(taken.serverPort())),
                 qPrintable(w.statusBar()->currentMessage()));

        const quint16 port = freePort();
        w.ui.spinBox_WebPort->setValue(port);
        emit w.ui.spinBox_WebPort->editingFinished();
        QVERIFY(w.webServer->isListening());
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Serving the web page on %1").arg(url));
        QCOMPARE(w.ui.label_WebAddress->text(), QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";

        const QByteArray metrics = http(port, "GET /metrics HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
        QVERIFY2(metrics.contains("\nvoltiqon_measured_volts 5\n"), metrics.constData());
        QVERIFY2(metrics.contains("\nvoltiqon_set_amperes 1\n"), metrics.constData());
        QVERIFY(metrics.contains("\nvoltiqon_viewers 0\n"));

        QTcpSocket viewer;
        viewer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(viewer.waitForConnected(2000));
        viewer.write("GET /events HTTP/1.1\r\n" + host + "\r\n");
        QTRY_COMPARE(w.ui.label_WebViewers->text(), QStringLiteral("1 viewer"));

        const QByteArray page = http(port, "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
        const QByteArray marker("name=\"voltiqon-token\" content=\"");
        const QByteArray token = page.mid(page.indexOf(marker) + marker.size(), 32);
        bench.supply.emulator.clearTranscript();
        const QByteArray set = http(port,
                                    "POST /set HTTP/1.1\r\n" + host + "X-Voltiqon-Token: " + token
                                        + "\r\nContent-Length: 11\r\nConnection: close\r\n\r\nvoltage=7.5");
        QVERIFY2(set.startsWith("HTTP/1.1 200"), set.constData());
        QTRY_COMPARE(w.voltKnob->value(), 7.5);
        QCOMPARE(bench.supply.commands().count(QStringLiteral("VSET1:07.50")), 1);
        QByteArray stream;
        QTRY_VERIFY((stream += viewer.readAll()).contains("\"setVolts\":{\"ageMs\""));

        viewer.abort();
        QTRY_COMPARE(w.ui.label_WebViewers->text(), QStringLiteral("No viewer"));
        w.ui.checkBox_WebServe->click();
        QVERIFY(!w.webServer->isListening());
        QVERIFY(w.ui.label_WebAddress->text().isEmpty());
    }

    // During a log the page shows what the log's own exchanges read, each
    // with its time, and the log's charge and energy; the metrics give the
    // sums too.
    void webPageDuringALog()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(5.0, 1.0));
        const quint16 port = freePort();
        w.ui.spinBox_WebPort->setValue(port);
        w.ui.checkBox_WebServe->click();
        QVERIFY(w.webServer->isListening());
        w.logStops = StopConditions();
        w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("100ms"));
        w.ui.Button_LogStart->click();
        QTRY_VERIFY(w.logRun != nullptr);

        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        QTcpSocket viewer;
        viewer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(viewer.waitForConnected(2000));
        viewer.write("GET /events HTTP/1.1\r\n" + host + "\r\n");
        QByteArray stream;
        QTRY_VERIFY((stream += viewer.readAll()).contains("\"reader\":\"log\""));
        QTRY_VERIFY((stream += viewer.readAll()).contains("\"logChargeAmpereHours\":{\"ageMs\""));
        QVERIFY(stream.contains("\"measuredVolts\":{\"ageMs\""));
        const QByteArray metrics = http(port, "GET /metrics HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
        QVERIFY2(metrics.contains("\nvoltiqon_log_charge_ampere_hours "), metrics.constData());
        QVERIFY(metrics.contains("\nvoltiqon_log_energy_watt_hours "));
        QVERIFY(metrics.contains("\nvoltiqon_measured_volts 5\n"));

        w.ui.Button_LogStop->click();
        QTRY_VERIFY(w.logRun == nullptr);
        viewer.abort();
        w.ui.checkBox_WebServe->click();
    }

    // The same browser test as against serve, against the window's page
    // while the window polls: readings, a set through the page's field,
    // the output, a refused value, another origin's posts, a foreign Host.
    void webPageInABrowser()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(0.0, 1.0));
        const quint16 scpiPort = freePort();
        w.ui.spinBox_RemotePort->setValue(scpiPort);
        w.ui.checkBox_RemoteServe->click();
        const quint16 webPort = freePort();
        w.ui.spinBox_WebPort->setValue(webPort);
        w.ui.checkBox_WebServe->click();
        QVERIFY(w.remoteServer->tcpListening() && w.webServer->isListening());
        bench.supply.emulator.clearTranscript();

        QProcess browser;
        browser.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(BROWSER_PAGE), QStringLiteral("--page"), w.webServer->pageUrl(),
                       QStringLiteral("--scpi"), QString::number(scpiPort), QStringLiteral("--model"),
                       w.webServer->figures().model});
        QVERIFY(browser.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (browser.state() != QProcess::NotRunning && clock.elapsed() < 90000)
            QTest::qWait(10);
        const QByteArray said = browser.readAllStandardError() + browser.readAllStandardOutput();
        QVERIFY2(browser.state() == QProcess::NotRunning, said.constData());
        QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, said.constData());
        // The page's one set of 5 V, none of the refused 40 V nor of the
        // other origin's 7 V.
        const QStringList sent = bench.supply.commands();
        QCOMPARE(sent.count(QStringLiteral("VSET1:05.00")), 1);
        QVERIFY(!sent.contains(QStringLiteral("VSET1:40.00")));
        QVERIFY(!sent.contains(QStringLiteral("VSET1:07.00")));
        QTRY_COMPARE(w.voltKnob->value(), 5.0);
        w.ui.checkBox_WebServe->click();
        w.ui.checkBox_RemoteServe->click();
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(RemoteWindowTest)
#include "tst_remotewindow.moc"
