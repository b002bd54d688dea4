// Connecting to the supply and the live status: the port choice and its
// setting, the open and its failures, the poll with its gate, its displays and
// the LED, the one-time voltage range, and reconnecting after an unplug.

#include "core/link/serialhandler.h"
#include "core/panel/knobranges.h"
#include "core/settings/configvar.h"
#include "core/text/displaytext.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/lcdpicture.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/toolprocess.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <qwt_knob.h>

#include <functional>

namespace {

QString storedPort()
{
    QString text = QStringLiteral("unread");
    ConfigVar().ReadSetting("Comport", &text);
    return text;
}

// Checks the port choice of that number; 0 leaves none checked.
void choosePort(hmi &window, int number)
{
    for (QRadioButton *radio : window.ui.groupBox->findChildren<QRadioButton *>()) {
        radio->setAutoExclusive(false);
        radio->setChecked(radio->objectName() == QStringLiteral("radioCOM%1").arg(number));
        radio->setAutoExclusive(true);
    }
}

bool ledIsGreen(const QLed &led)
{
    QLed green;
    green.setGreen();
    return led.onColor1() == green.onColor1() && led.onColor2() == green.onColor2()
        && led.offColor1() == green.offColor1() && led.offColor2() == green.offColor2();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

} // namespace

class ConnectionTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init() { ConfigVar().WriteSetting("Comport", QStringLiteral("untouched")); }

    void connectByPortChoice_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("supplyAt"); // where the emulator is linked
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("comPort");
        QTest::addColumn<bool>("connected");
        QTest::newRow("korad") << 1 << "korad"
                               << "1" << 1 << true;
        QTest::newRow("COM12") << 12 << "COM12"
                               << "12" << 12 << true;
        QTest::newRow("COM16") << 16 << "COM16"
                               << "16" << 16 << true;
        QTest::newRow("nothing at COM5") << 5 << "korad"
                                         << "5" << 5 << false;
        QTest::newRow("no choice") << 0 << "korad"
                                   << "" << 0 << false;
    }

    void connectByPortChoice()
    {
        QFETCH(int, choice);
        QFETCH(QString, supplyAt);
        QFETCH(QString, stored);
        QFETCH(int, comPort);
        QFETCH(bool, connected);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.supply.plugInAs(supplyAt));
        choosePort(w, choice);

        BoxAnswerer boxes;
        w.ui.Button_Connect->click();

        QCOMPARE(storedPort(), stored);
        QCOMPARE(w.comPort, comPort);
        QCOMPARE(w.isConnected, connected);
        QCOMPARE(w.screenUpdateAllowed(), connected);
        QCOMPARE(ledIsGreen(*w.led), connected);
        // A connect clears the demonstration curve.
        QCOMPARE(w.plot->SampleAt(72) == 0.0, connected);
        if (connected) {
            QVERIFY(boxes.boxes.isEmpty());
            QCOMPARE(w.serial->port().portName(), supplyAt);
            QVERIFY(w.serial->port().isOpen());
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
            QCOMPARE(boxes.boxes.first().text, QStringLiteral("Wrong Com-Port!"));
            QCOMPARE(boxes.boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(boxes.boxes.first().parent, &w);
            QVERIFY(!w.serial->port().isOpen());
        }
        // A connect asks for the identity and the status, and sends nothing.
        QCOMPARE(bench.supply.received(), connected ? QByteArray("*IDN?STATUS?") : QByteArray());
    }

    // A second Connect stores the new choice and says the port is wrong; the
    // open connection goes on, and so does the poll while the box is open.
    void connectAgainWhileConnected()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(3.3);
        choosePort(w, 3);
        w.screenTimer->start();

        BoxAnswerer boxes(1200, [&] { return w.screenUpdateAllowed(); });
        w.ui.Button_Connect->click();
        QCOMPARE(boxes.texts(), QStringList{"Wrong Com-Port!"});
        QVERIFY(boxes.boxes.first().probe);
        QVERIFY(bench.supply.commands().count(QStringLiteral("VOUT1?")) >= 2);

        QCOMPARE(storedPort(), QStringLiteral("3"));
        QCOMPARE(w.comPort, 3);
        QVERIFY(w.isConnected && w.screenUpdateAllowed());
        QVERIFY(ledIsGreen(*w.led));
        QVERIFY(w.serial->port().isOpen());
        w.screenTimer->stop();
        w.UpdateScreen();
        QCOMPARE(w.ui.lcdVoltage->value(), 3.3);
    }

    // However long the program runs, nothing is polled before a connect, nor
    // while a recording or a play holds the line.
    void noPollWithoutConnectAndGate_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("holder");
        QTest::newRow("not connected") << false << "";
        QTest::newRow("connected, a recording holds the line") << true << "recording";
        QTest::newRow("connected, a play holds the line") << true << "play";
    }

    void noPollWithoutConnectAndGate()
    {
        QFETCH(bool, connected);
        QFETCH(QString, holder);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.supply.plugInAs());
        QVERIFY(w.serial->OpenPort(1));
        bench.supply.driveLoad(3.3);
        w.isConnected = connected;
        // Ticks far off: the holder sends nothing while the test waits.
        if (holder == QLatin1String("recording"))
            w.currentTimer->start(60000);
        else if (holder == QLatin1String("play"))
            w.playTimer->start(60000);
        QVERIFY(!w.screenUpdateAllowed());
        w.screenTimer->start();
        QTest::qWait(1200);

        QVERIFY(bench.supply.received().isEmpty());
        QVERIFY(w.led->isChecked());
        QVERIFY(w.ledBlink);
        QCOMPARE(w.ui.lcdVoltage->value(), 0.0);
        QCOMPARE(w.ui.lcdCurrent->value(), 0.0);
        QVERIFY(w.autoRangePending);
    }

    // The on/off button and the "Output" box show the status's output bit:
    // at Connect, after a switch from the Test tab, and within a few seconds
    // of the unit's own front panel switching it while the poll runs.
    void outputShownAsTheSupplyHasIt_data()
    {
        QTest::addColumn<bool>("onAtPowerOn");
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("shownOn");
        QTest::newRow("on at power-on") << true << "" << true;
        QTest::newRow("off at power-on") << false << "" << false;
        QTest::newRow("front panel switches it on") << false << "front panel" << true;
        QTest::newRow("front panel switches it off") << true << "front panel" << false;
        QTest::newRow("Test tab switches it on") << false << "Button_OutOn" << true;
        QTest::newRow("Test tab switches it off") << true << "Button_OutOff" << false;
        QTest::newRow("Output box switches it on") << false << "checkBox_Output" << true;
        QTest::newRow("on/off button switches it off") << true << "Button_OnOff" << false;
    }

    void outputShownAsTheSupplyHasIt()
    {
        QFETCH(bool, onAtPowerOn);
        QFETCH(QString, then);
        QFETCH(bool, shownOn);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.outputOnAtPowerOn = onAtPowerOn;
        options.loadOhms = 10.0;
        WindowBench bench(options);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        const auto shows = [&w](bool on) {
            return w.outputOn == on && w.ui.checkBox_Output->isChecked() == on
                && w.ui.Button_OnOff->text() == (on ? QStringLiteral("OFF") : QStringLiteral("ON"))
                && w.ui.Button_OnOff->palette().color(QPalette::Button) == QColor(on ? Qt::red : Qt::cyan);
        };
        QVERIFY(shows(onAtPowerOn));
        if (then == QLatin1String("front panel")) {
            w.autoRangePending = false;
            w.screenTimer->start();
            QTest::qWait(700);
            SupplyState state = bench.supply.emulator.state();
            state.outputOn = !onAtPowerOn;
            bench.supply.emulator.setState(state);
            QTRY_VERIFY_WITH_TIMEOUT(shows(shownOn), 5000);
            w.screenTimer->stop();
        } else if (!then.isEmpty()) {
            w.findChild<QAbstractButton *>(then)->click();
            QVERIFY(bench.supply.commands().contains(QStringLiteral("STATUS?")));
        }
        QVERIFY(shows(shownOn));
        QCOMPARE(bench.supply.emulator.state().outputOn, shownOn);
    }

    // The Test tab's protection and beep boxes show the status at Connect.
    void functionBoxesFollowTheStatusAtConnect_data()
    {
        QTest::addColumn<bool>("ovp");
        QTest::addColumn<bool>("ocp");
        QTest::addColumn<bool>("beep");
        QTest::newRow("all off") << false << false << false;
        QTest::newRow("all on") << true << true << true;
        QTest::newRow("OVP only") << true << false << false;
        QTest::newRow("OCP and beep") << false << true << true;
    }

    void functionBoxesFollowTheStatusAtConnect()
    {
        QFETCH(bool, ovp);
        QFETCH(bool, ocp);
        QFETCH(bool, beep);
        WindowBench bench;
        hmi &w = *bench.window;
        // The boxes start opposite to what the supply holds.
        w.ui.checkBox_OVP->setChecked(!ovp);
        w.ui.checkBox_OCP->setChecked(!ocp);
        w.ui.checkBox_Beep->setChecked(!beep);
        SupplyState state;
        state.overVoltageProtection = ovp;
        state.overCurrentProtection = ocp;
        state.beep = beep;
        bench.supply.emulator.setState(state);
        QVERIFY(bench.connect());
        QCOMPARE(w.ui.checkBox_OVP->isChecked(), ovp);
        QCOMPARE(w.ui.checkBox_OCP->isChecked(), ocp);
        QCOMPARE(w.ui.checkBox_Beep->isChecked(), beep);
        // Shown, not sent back.
        QCOMPARE(bench.supply.emulator.state().overVoltageProtection, ovp);
        QCOMPARE(bench.supply.emulator.state().overCurrentProtection, ocp);
        QCOMPARE(bench.supply.emulator.state().beep, beep);
    }

    // Each poll asks for the voltage, then the current, shows both and flips
    // the LED; the timer drives it every 500 ms.
    void pollShowsMeasuredValues()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(3.3); // 0.33 A through 10 ohm
        w.autoRangePending = false;

        w.UpdateScreen();
        QCOMPARE(bench.supply.commands(), (QStringList{"VOUT1?", "IOUT1?"}));
        QCOMPARE(w.ui.lcdVoltage->value(), 3.3);
        QCOMPARE(w.ui.lcdCurrent->value(), 0.33);
        QVERIFY(!w.ledBlink);
        QVERIFY(!w.led->isChecked());
        w.UpdateScreen();
        QVERIFY(w.ledBlink && w.led->isChecked());

        bench.supply.emulator.clearTranscript();
        bench.supply.driveLoad(12.5);
        w.screenTimer->start();
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(bench.supply.commands().count(QStringLiteral("IOUT1?")), 3, 2000);
        QVERIFY(clock.elapsed() >= 1000);
        QCOMPARE(w.ui.lcdVoltage->value(), 12.5);
        QCOMPARE(w.ui.lcdCurrent->value(), 1.25);
        QVERIFY(w.voltKnob->value() == 0.0); // later polls leave the knob alone
    }

    // The first poll picks the voltage knob's range from the measured voltage
    // and sets the knob to it, which sets the supply as a turn would; the
    // range switch on the way sends nothing.
    void firstPollPicksRange_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("13.5 V") << 13.5 << int(HighVolt) << QStringList{"VSET1:13.50", "VSET1?"};
        QTest::newRow("12.0 V") << 12.0 << int(MidVolt) << QStringList{"VSET1:12.00", "VSET1?"};
        QTest::newRow("5.0 V") << 5.0 << int(LowVolt) << QStringList{"VSET1:05.00", "VSET1?"};
        QTest::newRow("output off") << 0.0 << int(LowVolt) << QStringList();
    }

    void firstPollPicksRange()
    {
        QFETCH(double, measured);
        QFETCH(int, mode);
        QFETCH(QStringList, sent);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(measured);

        w.UpdateScreen();
        QCOMPARE(bench.supply.commands(), QStringList({"VOUT1?", "IOUT1?"}) + sent);
        QCOMPARE(w.voltDialMode, mode);
        QCOMPARE(w.voltKnob->value(), measured);
        QCOMPARE(w.lcdVoltKnob->value(), voltKnobText(mode, measured).toDouble());
        QVERIFY(!w.autoRangePending);
        QCOMPARE(bench.supply.emulator.state().setVoltage, measured);

        // Later polls never change the range.
        bench.supply.driveLoad(measured > 12.0 ? 3.0 : 20.0);
        bench.supply.emulator.clearTranscript();
        w.UpdateScreen();
        QCOMPARE(w.voltDialMode, mode);
        QCOMPARE(w.voltKnob->value(), measured);
        QCOMPARE(bench.supply.commands(), (QStringList{"VOUT1?", "IOUT1?"}));
    }

    // A supply that does not answer is never shown as a supply at 0 V: the
    // displays show dashes, the lamp turns red and stays lit, the range and
    // the supply's voltage stay untouched, and later polls wait only a short
    // probe. The first answer puts everything back, the one-time range
    // included.
    void pollOfSilentSupply()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        WindowBench bench(options);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(13.5);

        w.UpdateScreen(); // the first miss waits its full bound
        for (int poll = 0; poll < 3; ++poll) {
            QElapsedTimer clock;
            clock.start();
            w.UpdateScreen();
            // Two probes and the gap after a miss.
            QVERIFY2(clock.elapsed() < 150, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(lcdShows(w.ui.lcdVoltage, voltNoReadingText()));
            QVERIFY(lcdShows(w.ui.lcdCurrent, ampereNoReadingText()));
            QVERIFY(!w.serial->SupplyAnswering());
            QVERIFY(!ledIsGreen(*w.led));
            QVERIFY(w.led->isChecked());
        }
        QVERIFY(w.autoRangePending);
        QCOMPARE(w.voltKnob->value(), 0.0);
        QCOMPARE(bench.supply.emulator.state().setVoltage, 13.5);
        QCOMPARE(bench.supply.commands().count(QStringLiteral("VSET1:00.00")), 0);

        options.silent = false;
        bench.supply.emulator.setOptions(options);
        w.UpdateScreen();
        QVERIFY(w.serial->SupplyAnswering());
        QVERIFY(lcdShows(w.ui.lcdVoltage, QStringLiteral("13.50")));
        QVERIFY(lcdShows(w.ui.lcdCurrent, QStringLiteral("1.350")));
        QVERIFY(ledIsGreen(*w.led));
        QCOMPARE(w.voltDialMode, int(HighVolt));
        QCOMPARE(w.voltKnob->value(), 13.5);
        const bool lit = w.led->isChecked();
        w.UpdateScreen();
        QCOMPARE(w.led->isChecked(), !lit);
    }

    // Replies that come late, one in three past the current reading's wait:
    // the displays show each value as the supply measured it, or dashes, but
    // never a reply of one request under the other's display.
    void pollNeverShowsAnotherRequestsReply()
    {
        EmulatorOptions options; // the real line's timing
        options.lateReplyEvery = 3;
        options.lateReplyMs = 250;
        WindowBench bench(options);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(12.0); // 12.00 V, 1.200 A
        w.autoRangePending = false;

        int shown = 0;
        int dashes = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            w.UpdateScreen();
            const bool volts = lcdShows(w.ui.lcdVoltage, QStringLiteral("12.00"));
            const bool amps = lcdShows(w.ui.lcdCurrent, QStringLiteral("1.200"));
            QVERIFY2(volts || lcdShows(w.ui.lcdVoltage, voltNoReadingText()),
                     qPrintable(QString::number(w.ui.lcdVoltage->value())));
            QVERIFY2(amps || lcdShows(w.ui.lcdCurrent, ampereNoReadingText()),
                     qPrintable(QString::number(w.ui.lcdCurrent->value())));
            shown += int(volts) + int(amps);
            dashes += int(!volts) + int(!amps);
        }
        QVERIFY2(shown > 0 && dashes > 0, qPrintable(QStringLiteral("%1 shown, %2 dashes").arg(shown).arg(dashes)));
    }

    // While the supply does not answer, whatever the user does, the window
    // takes the next input within 0.2 s: the poll runs on its timer, and knob
    // turns, presets and Test tab commands come in between.
    void windowAnswersWhileSupplySilent()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        WindowBench bench(options);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.UpdateScreen(); // the miss that makes the link wait short
        w.screenTimer->start();

        const QList<std::function<void()>> inputs = {
            [&] { w.voltKnob->setValue(w.voltKnob->value() + 0.25); },
            [&] { w.ui.Button_12V->click(); },
            [&] { w.ui.Button_500mA->click(); },
            [&] { w.ui.Button_HighAmpere->click(); },
            [&] { w.ui.Button_Status->click(); },
            [&] { w.ui.Button_ID->click(); },
            [&] { w.ui.Button_GetVoltage->click(); },
            [&] { w.ui.Button_OnOff->click(); },
        };
        BoxAnswerer boxes; // a reading the silent supply did not give is said in a box
        qint64 longest = 0;
        QElapsedTimer run;
        run.start();
        int i = 0;
        // Each round is one input and a short rest in the event loop, where the
        // poll's timer comes in: no round may take 0.2 s.
        while (run.elapsed() < 3000) {
            QElapsedTimer clock;
            clock.start();
            inputs.at(i++ % inputs.size())();
            QTest::qWait(7);
            longest = qMax(longest, clock.elapsed());
        }
        QVERIFY2(longest < 200 + 7, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
        QVERIFY(bench.supply.commands().count(QStringLiteral("VOUT1?")) >= 4); // the poll went on meanwhile
    }

    // A port another program holds: the "Wrong Com-Port!" box, and that
    // program where the unit's model stands.
    void portHeldByAnotherProgram()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.supply.plugInAs());
        ToolProcess holder;
        holder.start(QStringLiteral(VOLTIQON_CLI), {"log", "--duration", "10", "--out", "held.csv"});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        QTRY_VERIFY_WITH_TIMEOUT(QFile(QStringLiteral("held.csv")).size() > 100, 5000);
        {
            BoxAnswerer boxes;
            w.ui.Button_Connect->click();
            QCOMPARE(boxes.texts(), QStringList{"Wrong Com-Port!"});
        }
        holder.terminate();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(!w.isConnected);
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("korad is in use by voltiqon-cli (pid %1)").arg(pid));
    }

    // The lamp shows the supply's state whatever holds the line: red and
    // lit within seconds of an unplug while the poll, a log, a recording or
    // a play runs, and still red after a log or a play is stopped, when the
    // poll takes over.
    void lampFollowsTheSupply_data()
    {
        QTest::addColumn<QString>("activity");
        for (const char *activity : {"poll", "log at max", "log at 100ms", "recording", "play"})
            QTest::newRow(activity) << activity;
    }

    void lampFollowsTheSupply()
    {
        QFETCH(QString, activity);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(5.0, 1.0));
        if (activity.startsWith(QLatin1String("log at "))) {
            w.ui.comboBox_LogPeriod->setCurrentText(activity.mid(7));
            w.ui.Button_LogStart->click();
        } else if (activity == QLatin1String("recording")) {
            w.ui.comboBox_currenttime->setCurrentIndex(0); // 50 ms
            w.ui.Button_Draw->click();
        } else if (activity == QLatin1String("play")) {
            w.ui.line_PlayStart->setText(QStringLiteral("1"));
            w.ui.line_PlayStop->setText(QStringLiteral("100"));
            w.ui.comboBox_PlayTime->setCurrentIndex(0); // 50 ms
            w.ui.Button_VoltPlayRun->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ledIsGreen(*w.led), 2000);

        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!ledIsGreen(*w.led) && w.led->isChecked(), 4000);
        if (activity.startsWith(QLatin1String("log at ")))
            w.ui.Button_LogStop->click();
        else if (activity == QLatin1String("play"))
            w.ui.Button_VoltPlayStop->click();
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(100);
            QVERIFY(!ledIsGreen(*w.led) && w.led->isChecked());
        }
    }

    // A log at "max" asks for the lamp with every batch of samples: asked
    // for what it shows already, it is not painted again; it is painted when
    // it blinks, at the pace of the log's redraw.
    void lampPaintedOnlyWhenItChanges()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(bench.connectPolling(5.0, 1.0));
        w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("max"));
        w.ui.Button_LogStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(ledIsGreen(*w.led), 2000);
        PaintCounter counter(w.led);
        int blinks = 0;
        QObject::connect(w.led, &QAbstractButton::toggled, [&] { ++blinks; });
        QTest::qWait(1500);
        w.ui.Button_LogStop->click();
        QVERIFY(blinks >= 2);
        QVERIFY2(counter.paints <= blinks + 1,
                 qPrintable(QStringLiteral("%1 paints, %2 blinks").arg(counter.paints).arg(blinks)));
    }

    // Unplugged while polling, the window stays responsive; Connect fails
    // until the supply is back, then connects as the first time did.
    void unplugAndReconnect()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connectPolling(3.3));
        QTRY_VERIFY_WITH_TIMEOUT(bench.supply.commands().count(QStringLiteral("IOUT1?")) >= 1, 2000);

        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 2000);
        QTest::qWait(1100);
        QElapsedTimer clock;
        clock.start();
        w.UpdateScreen();
        QVERIFY(clock.elapsed() < 50);
        QCOMPARE(w.ui.lcdVoltage->value(), 0.0);
        QVERIFY(w.isConnected);

        {
            BoxAnswerer boxes;
            w.ui.Button_Connect->click();
            QCOMPARE(boxes.texts(), QStringList{"Wrong Com-Port!"});
        }

        QVERIFY(bench.supply.emulator.plugIn());
        bench.supply.emulator.clearTranscript();
        w.plot->AddSample(0.5);
        w.led->setRed();
        BoxAnswerer boxes;
        w.ui.Button_Connect->click();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(w.serial->port().isOpen());
        QVERIFY(w.isConnected && w.screenUpdateAllowed());
        QVERIFY(ledIsGreen(*w.led));
        QCOMPARE(w.plot->SampleAt(0), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(bench.supply.commands().count(QStringLiteral("IOUT1?")) >= 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.lcdVoltage->value(), 3.3, 1000);
    }

    // Unplugged and plugged back in the middle of a recording: Connect leaves
    // the recording running, the samples keep their numbers (those taken
    // while the line was gone read 0), and the poll stays off the line until
    // the last sample.
    void reconnectDuringRecording()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0); // 0.5 A
        w.autoRangePending = false;
        w.ui.comboBox_currenttime->setCurrentIndex(7); // 10 s: the test takes the samples itself
        w.Button_Draw();
        for (int i = 0; i < 3; ++i)
            w.DoCurrent();

        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 2000);
        w.DoCurrent();
        w.DoCurrent();
        QVERIFY(bench.supply.emulator.plugIn());
        bench.supply.driveLoad(5.0, 1.0);
        bench.supply.emulator.clearTranscript();
        BoxAnswerer boxes;
        w.ui.Button_Connect->click();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(w.isConnected && w.currentTimer->isActive());
        QVERIFY(!w.screenUpdateAllowed());

        w.UpdateScreen();
        while (w.currentTimer->isActive())
            w.DoCurrent();
        QCOMPARE(bench.supply.commands().count(QStringLiteral("VOUT1?")), 0);
        QCOMPARE(bench.supply.commands().count(QStringLiteral("IOUT1?")), 295);
        const QList<double> expected = {0.5, 0.5, 0.5, 0.0, 0.0, 0.5, 0.5};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(w.plot->SampleAt(i), expected.at(i));
        QCOMPARE(w.plot->SampleAt(299), 0.5);
        QVERIFY(w.screenUpdateAllowed());
        w.UpdateScreen();
        QCOMPARE(bench.supply.commands().count(QStringLiteral("VOUT1?")), 1);
    }

    // The same during a play: it goes on at its row, with the poll off the
    // line until it ends.
    void reconnectDuringPlay()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.autoRangePending = false;
        w.ui.line_PlayStart->setText(QStringLiteral("1"));
        w.ui.line_PlayStop->setText(QStringLiteral("4"));
        w.ui.comboBox_PlayTime->setCurrentIndex(7); // 10 s: the test plays the ticks itself
        for (int row = 0; row < 4; ++row)
            w.voltageModel->setItem(row, 0, new QStandardItem(QString::number(row + 1)));
        w.VoltPlayRun();
        w.PlayVoltage();

        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 2000);
        w.PlayVoltage();
        QVERIFY(bench.supply.emulator.plugIn());
        bench.supply.emulator.clearTranscript();
        BoxAnswerer boxes;
        w.ui.Button_Connect->click();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(w.playTimer->isActive());
        QVERIFY(!w.screenUpdateAllowed());

        w.UpdateScreen();
        w.PlayVoltage();
        w.PlayVoltage();
        QVERIFY(!w.playTimer->isActive());
        QCOMPARE(bench.supply.commands(),
                 (QStringList{"*IDN?", "STATUS?", "VSET1:03.00", "VSET1?", "VSET1:04.00", "VSET1?"}));
        QVERIFY(w.screenUpdateAllowed());
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(ConnectionTest)
#include "tst_connection.moc"
