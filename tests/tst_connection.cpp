// Connecting to the supply and the live status: the port choice and its
// setting, the open and its failures, the poll with its gate, its displays and
// the LED, the one-time voltage range, and reconnecting after an unplug.

#include "link/serialhandler.h"
#include "panel/knobranges.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/configvar.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <qwt_knob.h>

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

int countOf(const QStringList &commands, const QString &command)
{
    return static_cast<int>(commands.count(command));
}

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
        QCOMPARE(w.screenUpdateAllowed, connected);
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
        QVERIFY(bench.supply.received().isEmpty());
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

        BoxAnswerer boxes(1200, [&] { return w.screenUpdateAllowed; });
        w.ui.Button_Connect->click();
        QCOMPARE(boxes.texts(), QStringList{"Wrong Com-Port!"});
        QVERIFY(boxes.boxes.first().probe);
        QVERIFY(countOf(bench.supply.commands(), "VOUT1?") >= 2);

        QCOMPARE(storedPort(), QStringLiteral("3"));
        QCOMPARE(w.comPort, 3);
        QVERIFY(w.isConnected && w.screenUpdateAllowed);
        QVERIFY(ledIsGreen(*w.led));
        QVERIFY(w.serial->port().isOpen());
        w.screenTimer->stop();
        w.UpdateScreen();
        QCOMPARE(w.ui.lcdVoltage->value(), 3.3);
    }

    // However long the program runs, nothing is polled before a connect, and
    // neither flag alone lets the poll through.
    void noPollWithoutConnectAndGate_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("gate");
        QTest::newRow("neither") << false << false;
        QTest::newRow("gate open, not connected") << false << true;
        QTest::newRow("connected, gate closed") << true << false;
    }

    void noPollWithoutConnectAndGate()
    {
        QFETCH(bool, connected);
        QFETCH(bool, gate);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.supply.plugInAs());
        QVERIFY(w.serial->OpenPort(1));
        bench.supply.driveLoad(3.3);
        w.isConnected = connected;
        w.screenUpdateAllowed = gate;
        w.screenTimer->start();
        QTest::qWait(1200);

        QVERIFY(bench.supply.received().isEmpty());
        QVERIFY(w.led->isChecked());
        QVERIFY(w.ledBlink);
        QCOMPARE(w.ui.lcdVoltage->value(), 0.0);
        QCOMPARE(w.ui.lcdCurrent->value(), 0.0);
        QVERIFY(w.autoRangePending);
    }

    void displayTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("volts");
        QTest::addColumn<QString>("amps");
        QTest::newRow("0") << 0.0 << "0.00"
                           << "0.000";
        QTest::newRow("0.5") << 0.5 << "0.50"
                             << "0.500";
        QTest::newRow("3.3") << 3.3 << "3.30"
                             << "3.300";
        QTest::newRow("12.5") << 12.5 << "12.50"
                              << "12.500";
        QTest::newRow("rounded") << 0.3335 << "0.33"
                                 << "0.334";
    }

    void displayTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, volts);
        QFETCH(QString, amps);
        QCOMPARE(voltDisplayText(value), volts);
        QCOMPARE(ampereDisplayText(value), amps);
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
        QTRY_COMPARE_WITH_TIMEOUT(countOf(bench.supply.commands(), "IOUT1?"), 3, 2000);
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

    // A silent supply reads 0 V and 0 A after about a second; the LED goes on
    // blinking and the first poll picks the lowest range.
    void pollOfSilentSupply()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        WindowBench bench(options);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.ui.lcdVoltage->display(QStringLiteral("9.99"));
        w.ui.lcdCurrent->display(QStringLiteral("9.999"));

        QElapsedTimer clock;
        clock.start();
        w.UpdateScreen();
        QVERIFY(clock.elapsed() >= 1000 && clock.elapsed() < 2500);
        QCOMPARE(w.ui.lcdVoltage->value(), 0.0);
        QCOMPARE(w.ui.lcdCurrent->value(), 0.0);
        QVERIFY(!w.led->isChecked());
        QCOMPARE(w.voltDialMode, int(LowVolt));
        QCOMPARE(w.voltKnob->value(), 0.0);
        w.UpdateScreen();
        QVERIFY(w.led->isChecked());
    }

    // Unplugged while polling, the window stays responsive; Connect fails
    // until the supply is back, then connects as the first time did.
    void unplugAndReconnect()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(3.3);
        w.autoRangePending = false;
        w.screenTimer->start();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(bench.supply.commands(), "IOUT1?") >= 1, 2000);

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
        QVERIFY(w.isConnected && w.screenUpdateAllowed);
        QVERIFY(ledIsGreen(*w.led));
        QCOMPARE(w.plot->SampleAt(0), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(bench.supply.commands(), "IOUT1?") >= 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.lcdVoltage->value(), 3.3, 1000);
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(ConnectionTest)
#include "tst_connection.moc"
