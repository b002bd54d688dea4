// The voltage player against the emulated supply: the voltages sent for a
// range of rows, the clamp, the marks and their reset, Stop, changed fields
// during a play, row numbers outside the table, and the live poll's gate.

#include "core/link/serialhandler.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

// A connected window whose table holds the given texts from row 1 on and
// whose player plays rows start..end; "10s" keeps the timer from firing, so
// the test plays each tick itself.
struct PlayerBench : WindowBench
{
    bool prepare(const QStringList &cells, const QString &start, const QString &end, int timeIndex = 7)
    {
        if (!connect())
            return false;
        for (int i = 0; i < cells.size(); ++i)
            window->voltageModel->setItem(i, 0, new QStandardItem(cells.at(i)));
        window->ui.line_PlayStart->setText(start);
        window->ui.line_PlayStop->setText(end);
        window->ui.comboBox_PlayTime->setCurrentIndex(timeIndex);
        supply.emulator.clearTranscript();
        return true;
    }
    bool marked(int rowNumber) const
    {
        const QStandardItem *cell = window->voltageModel->item(rowNumber - 1, 0);
        return cell->background().color() == QColor(Qt::darkBlue) && cell->foreground().color() == QColor(Qt::white);
    }
    bool unmarked(int rowNumber) const
    {
        const QStandardItem *cell = window->voltageModel->item(rowNumber - 1, 0);
        return cell->background().color() == QColor(Qt::white) && cell->foreground().color() == QColor(Qt::black);
    }
    // The voltages set, in order.
    QStringList voltagesSet() const
    {
        QStringList set;
        for (const QString &command : supply.commands()) {
            if (command.startsWith("VSET1:"))
                set << command.mid(6);
        }
        return set;
    }
};

QStringList numbered(const QString &text, int count)
{
    return QStringList(QVector<QString>(count, text).toList());
}

} // namespace

class VoltagePlayerTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // Rows 1 to 3 at "50ms": three ticks, each row marked as it plays, the
    // counter following, then the range reset and the poll back on.
    void playsRange()
    {
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare({"1", "2", "3.3", "4"}, "1", "3", 0));
        w.ui.Button_VoltPlayRun->click();
        QCOMPARE(w.playTimer->interval(), 50);
        QVERIFY(w.playTimer->isActive());
        QVERIFY(!w.screenUpdateAllowed());
        QCOMPARE(w.playIndex, 0);

        QTRY_VERIFY_WITH_TIMEOUT(!w.playTimer->isActive(), 2000);
        QCOMPARE(bench.supply.commands(),
                 (QStringList{"VSET1:01.00", "VSET1?", "VSET1:02.00", "VSET1?", "VSET1:03.30", "VSET1?"}));
        QCOMPARE(w.playIndex, 3);
        QCOMPARE(w.ui.lcdPlayCounter->intValue(), 3);
        QCOMPARE(w.ui.lcdVoltage->value(), 3.3);
        for (int row = 1; row <= 3; ++row)
            QVERIFY(bench.unmarked(row));
        QVERIFY(!w.voltageModel->item(3, 0)->data(Qt::BackgroundRole).isValid());
        QVERIFY(w.screenUpdateAllowed());
        QCOMPARE(bench.supply.emulator.state().setVoltage, 3.3);

        // Ticks follow the chosen interval at the earliest.
        const auto transcript = bench.supply.emulator.transcript();
        QVERIFY(transcript.size() == 6);
        QVERIFY(transcript[2].timeMs - transcript[0].timeMs >= 45.0);
    }

    void marksAsItPlays()
    {
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare({"1", "2", "3"}, "1", "3"));
        w.ui.Button_VoltPlayRun->click();
        w.PlayVoltage();
        QVERIFY(bench.marked(1));
        QVERIFY(!bench.marked(2));
        QCOMPARE(w.ui.lcdPlayCounter->intValue(), 1);
        w.PlayVoltage();
        QVERIFY(bench.marked(1) && bench.marked(2));
        QVERIFY(w.playTimer->isActive());
        QVERIFY(!w.screenUpdateAllowed());
        w.PlayVoltage();
        QVERIFY(!w.playTimer->isActive());
        QVERIFY(bench.unmarked(1) && bench.unmarked(2) && bench.unmarked(3));
        QVERIFY(w.screenUpdateAllowed());
    }

    // The supply gets the cell's value clamped to 0..30 V, and the display
    // shows what it got, never a value the unit may not be set to; a row
    // above it is said in the status line.
    void cellValues_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("said");
        QTest::newRow("12.5") << "12.5"
                              << "VSET1:12.50" << 12.5 << "";
        QTest::newRow("35") << "35"
                            << "VSET1:30.00" << 30.0 << "Row 1: 35 V played as 30 V, the most that may be set now";
        QTest::newRow("-2") << "-2"
                            << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("letters") << "abc"
                                 << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("decimal comma") << "12,5"
                                       << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("nan") << "nan"
                             << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("inf") << "inf"
                             << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("-inf") << "-inf"
                              << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("1e308") << "1e308"
                               << "VSET1:30.00" << 30.0
                               << "Row 1: 1e+308 V played as 30 V, the most that may be set now";
        QTest::newRow("empty") << ""
                               << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("-0") << "-0"
                            << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("very long") << QString(5000, '9') << "VSET1:00.00" << 0.0 << "";
        QTest::newRow("non-ASCII") << QStringLiteral("\u00bd") << "VSET1:00.00" << 0.0 << "";
    }

    void cellValues()
    {
        QFETCH(QString, cell);
        QFETCH(QString, sent);
        QFETCH(double, shown);
        QFETCH(QString, said);
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare({cell}, "1", "1"));
        w.ui.Button_VoltPlayRun->click();
        w.PlayVoltage();
        QCOMPARE(bench.supply.commands(), (QStringList{sent, "VSET1?"}));
        QCOMPARE(w.ui.lcdVoltage->value(), shown);
        QCOMPARE(w.statusBar()->currentMessage(), said);
        QVERIFY(!w.playTimer->isActive());
    }

    // Start 5, end 3: one tick plays row 5 and ends; the reset covers no row.
    void startAboveEnd()
    {
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare({"1", "2", "3", "4", "5"}, "5", "3"));
        w.ui.Button_VoltPlayRun->click();
        w.PlayVoltage();
        QCOMPARE(bench.voltagesSet(), QStringList{"05.00"});
        QVERIFY(!w.playTimer->isActive());
        QVERIFY(bench.marked(5));
        QVERIFY(w.screenUpdateAllowed());
    }

    void endMovedDuringPlay()
    {
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare({"1", "2", "3", "4", "5"}, "1", "10"));
        w.ui.Button_VoltPlayRun->click();
        w.PlayVoltage();
        w.PlayVoltage();
        w.ui.line_PlayStop->setText(QStringLiteral("3"));
        w.PlayVoltage();
        QVERIFY(!w.playTimer->isActive());
        QCOMPARE(bench.voltagesSet(), (QStringList{"01.00", "02.00", "03.00"}));
    }

    // Run again during a play starts over from the start row; the marks stay.
    void runAgainStartsOver()
    {
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare({"1", "2", "3"}, "1", "3"));
        w.ui.Button_VoltPlayRun->click();
        w.PlayVoltage();
        w.PlayVoltage();
        w.ui.Button_VoltPlayRun->click();
        QCOMPARE(w.playIndex, 0);
        QVERIFY(bench.marked(1) && bench.marked(2));
        w.PlayVoltage();
        QCOMPARE(bench.voltagesSet(), (QStringList{"01.00", "02.00", "01.00"}));
    }

    void stop_data()
    {
        QTest::addColumn<int>("ticksBefore");
        QTest::newRow("idle") << 0;
        QTest::newRow("playing") << 2;
    }

    // Stop sets 0 V, idle or not, resets the range's colours and resumes the
    // poll; the counter and the play position stay.
    void stop()
    {
        QFETCH(int, ticksBefore);
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare({"1", "2", "3", "4"}, "1", "3"));
        w.voltageModel->item(49, 0)->setBackground(QBrush(Qt::darkBlue)); // outside the range
        w.voltageModel->item(1, 0)->setBackground(QBrush(Qt::darkBlue));
        if (ticksBefore > 0)
            w.ui.Button_VoltPlayRun->click();
        for (int i = 0; i < ticksBefore; ++i)
            w.PlayVoltage();
        const QStringList before = bench.voltagesSet();

        w.ui.Button_VoltPlayStop->click();
        QVERIFY(!w.playTimer->isActive());
        QCOMPARE(bench.voltagesSet(), before + QStringList{"00.00"});
        QCOMPARE(bench.supply.emulator.state().setVoltage, 0.0);
        for (int row = 1; row <= 3; ++row)
            QVERIFY(bench.unmarked(row));
        QCOMPARE(w.voltageModel->item(49, 0)->background().color(), QColor(Qt::darkBlue));
        QVERIFY(w.screenUpdateAllowed());
        QCOMPARE(w.playIndex, ticksBefore);
        QCOMPARE(w.ui.lcdPlayCounter->intValue(), ticksBefore);
    }

    void withoutConnection_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Run") << "Button_VoltPlayRun";
        QTest::newRow("Stop") << "Button_VoltPlayStop";
    }

    void withoutConnection()
    {
        QFETCH(QString, button);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.supply.plugInAs());
        QVERIFY(w.serial->OpenPort(1)); // open, but nobody pressed Connect
        w.ui.line_PlayStart->setText(QStringLiteral("7"));
        BoxAnswerer boxes;
        w.findChild<QPushButton *>(button)->click();
        QCOMPARE(boxes.texts(), QStringList{"No connected device!"});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QVERIFY(!w.playTimer->isActive());
        QCOMPARE(w.playIndex, 0);
        QVERIFY(!w.screenUpdateAllowed());
        QTest::qWait(30);
        QVERIFY(bench.supply.received().isEmpty());
    }

    // Row numbers outside 1..100, or no numbers at all, never reach a row
    // outside the table: a play starts at row 1 at the earliest and ends after
    // row 100 at the latest.
    void rowsOutsideTable_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("set");
        QTest::newRow("start 0") << "0"
                                 << "2" << QStringList{"00.10", "00.20"};
        QTest::newRow("negative start") << "-3"
                                        << "1" << QStringList{"00.10"};
        QTest::newRow("start not a number") << "abc"
                                            << "2" << QStringList{"00.10", "00.20"};
        QTest::newRow("start 1e308") << "1e308"
                                     << "1" << QStringList{"00.10"};
        QTest::newRow("end not a number") << "1"
                                          << "x" << QStringList{"00.10"};
        QTest::newRow("end 150") << "99"
                                 << "150" << QStringList{"09.90", "10.00"};
        QTest::newRow("start 150") << "150"
                                   << "160" << QStringList();
        QTest::newRow("very long start") << QString(3000, '5') << "1" << QStringList{"00.10"};
    }

    void rowsOutsideTable()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, set);
        PlayerBench bench;
        hmi &w = *bench.window;
        QStringList cells;
        for (int row = 1; row <= 100; ++row)
            cells << QString::number(row / 10.0);
        QVERIFY(bench.prepare(cells, start, end));
        w.ui.Button_VoltPlayRun->click();
        int ticks = 0;
        while (ticks < 5 && w.playTimer->isActive()) {
            w.PlayVoltage();
            ++ticks;
        }
        QVERIFY(!w.playTimer->isActive());
        QCOMPARE(bench.voltagesSet(), set);
        // The play ends on the tick of its last row, not one Time step later.
        QCOMPARE(ticks, qMax(1, set.size()));
        QVERIFY(w.screenUpdateAllowed());
        QCOMPARE(w.voltageModel->rowCount(), 100);
        for (int row = 1; row <= 100; ++row)
            QVERIFY(!bench.marked(row) || (row == 1 && end == "x"));
    }

    // The poll stays off the line for the whole play and comes back after it.
    void pollPausedDuringPlay()
    {
        PlayerBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare(numbered("1", 20), "1", "20", 0));
        w.autoRangePending = false;
        w.screenTimer->start();
        w.ui.Button_VoltPlayRun->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.playTimer->isActive(), 5000);
        QCOMPARE(bench.voltagesSet().size(), 20);
        QTRY_VERIFY_WITH_TIMEOUT(bench.supply.commands().contains("VOUT1?"), 1000);
        // Every poll came after the play's last exchange.
        double lastPlayed = 0.0;
        for (const TranscriptEntry &entry : bench.supply.emulator.transcript()) {
            if (entry.command == "VSET1?")
                lastPlayed = entry.timeMs;
            else if (entry.command == "VOUT1?")
                QVERIFY(entry.timeMs > lastPlayed);
        }
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(VoltagePlayerTest)
#include "tst_voltageplayer.moc"
