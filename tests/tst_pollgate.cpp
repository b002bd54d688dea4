// The live poll's gate against what holds the line, begun and ended in any
// order: a log that ends itself while a Test tab box is open, a play and a
// log that overlap either way, a recording that runs out while the supply is
// unplugged and a box is open. Whatever the order, the poll comes back once
// nothing holds the line, and never runs while something does.

#include "core/link/serialhandler.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/lcdpicture.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

namespace {

// Whether the poll asks the supply within a little more than two of its
// ticks; the log and the play of these tests send no VOUT1? meanwhile.
bool pollRuns(EmulatedSupply &supply)
{
    supply.emulator.clearTranscript();
    QTest::qWait(1200);
    return supply.commands().contains(QStringLiteral("VOUT1?"));
}

} // namespace

class PollGateTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // The log's time runs out while the Test tab's box is open: once the box
    // is closed the poll shows the supply again.
    void logEndsUnderABox()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        w.autoRangePending = false;
        w.logStops = StopConditions();
        w.logStops.time = {true, 0.4};
        w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("100ms"));
        w.ui.Button_LogStart->click();
        w.screenTimer->start();

        w.ui.lineVoltage->setText(QStringLiteral("31")); // above the rating: refused in a box
        BoxAnswerer boxes(1200, [&] { return !w.logTimer->isActive(); });
        w.ui.Button_Voltage->click();
        QCOMPARE(boxes.texts(), QStringList{"Can not set voltage!"});
        QVERIFY2(boxes.boxes.first().probe, "the log ended while the box was open");
        QVERIFY(w.ui.label_LogStatus->text().startsWith(QStringLiteral("Stopped: time elapsed")));

        bench.supply.driveLoad(7.0, 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(lcdShows(w.ui.lcdVoltage, QStringLiteral("7.00")), 2000);
    }

    // A play and a log begun and ended in either order: the poll stays off
    // the line until the last of them has ended.
    void playAndLogOverlap_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("the play ends first") << QStringList{"play", "log", "end play", "end log"};
        QTest::newRow("the log ends first") << QStringList{"log", "play", "end log", "end play"};
    }

    void playAndLogOverlap()
    {
        QFETCH(QStringList, steps);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.autoRangePending = false;
        w.logStops = StopConditions();
        // Far apart: the log's first sample comes at once, its next and the
        // play's first tick long after the test.
        w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("60s"));
        w.ui.comboBox_PlayTime->setCurrentIndex(7); // 10 s
        w.screenTimer->start();
        QVERIFY(pollRuns(bench.supply));

        bool playing = false;
        bool logging = false;
        for (const QString &step : steps) {
            if (step == QLatin1String("play"))
                w.ui.Button_VoltPlayRun->click();
            else if (step == QLatin1String("log"))
                w.ui.Button_LogStart->click();
            else if (step == QLatin1String("end play"))
                w.ui.Button_VoltPlayStop->click();
            else
                w.ui.Button_LogStop->click();
            playing = step == QLatin1String("play") || (playing && step != QLatin1String("end play"));
            logging = step == QLatin1String("log") || (logging && step != QLatin1String("end log"));
            QTest::qWait(100); // the log's first sample
            QVERIFY2(pollRuns(bench.supply) == (!playing && !logging), qPrintable(step));
        }
    }

    // Unplugged during a recording, whose last samples are taken while the
    // Test tab says it cannot read: once the box is closed the poll runs
    // again, showing that there is no reading, and after the replug and
    // Connect it shows the supply.
    void recordingEndedByUnplug()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        w.autoRangePending = false;
        w.ui.comboBox_currenttime->setCurrentIndex(0); // 50 ms
        w.ui.Button_Draw->click();
        w.screenTimer->start();
        QTest::qWait(200);
        QVERIFY(lcdShows(w.ui.lcdVoltage, 0.0)); // the poll is off the line

        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 2000);
        QVERIFY(w.currentTimer->isActive());
        w.sampleCount = 290; // the recording's last half second
        BoxAnswerer boxes(1200, [&] { return !w.currentTimer->isActive(); });
        w.ui.Button_GetVoltage->click();
        QCOMPARE(boxes.texts(), QStringList{"Can not read voltage!"});
        QVERIFY2(boxes.boxes.first().probe, "the recording ended while the box was open");
        QVERIFY(w.screenUpdateAllowed());
        QTRY_VERIFY_WITH_TIMEOUT(lcdShows(w.ui.lcdVoltage, QStringLiteral("--.--")), 2000);

        QVERIFY(bench.supply.emulator.plugIn());
        bench.supply.driveLoad(7.0, 1.0);
        w.ui.Button_Connect->click();
        QTRY_VERIFY_WITH_TIMEOUT(lcdShows(w.ui.lcdVoltage, QStringLiteral("7.00")), 2000);
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(PollGateTest)
#include "tst_pollgate.moc"
