// The Logger tab against the emulator: a log's file and rows, the displays
// and the poll while it logs, the other controls between samples, the
// exclusion with the current recorder, a second Start, an unplug at a period
// and at "max" and the resume, a file that cannot be created, and the end of
// the file on Stop and on Quit.

#include "core/link/serialhandler.h"
#include "core/sequences/logrun.h"
#include "sequences/logplot.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/lcdpicture.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

const QString dataFolder = QStringLiteral("SupplyData");

QStringList logFiles()
{
    return QDir(dataFolder).entryList({QStringLiteral("Log_*.csv")}, QDir::Files, QDir::Name);
}

QList<QByteArray> logRows(const QString &name)
{
    QFile file(dataFolder + '/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Sets the period by its text and starts the log.
void startLog(hmi &w, const QString &period)
{
    w.ui.comboBox_LogPeriod->setCurrentText(period);
    w.ui.Button_LogStart->click();
}

} // namespace

class LoggerTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(dataFolder).removeRecursively();
        QDir().mkpath(dataFolder);
    }

    void periodChoices()
    {
        hmi w;
        const QStringList periods = {"max", "100ms", "200ms", "500ms", "1s", "2s", "5s", "10s", "30s", "60s"};
        QCOMPARE(w.ui.comboBox_LogPeriod->count(), periods.size());
        for (int i = 0; i < periods.size(); ++i)
            QCOMPARE(w.ui.comboBox_LogPeriod->itemText(i), periods.at(i));
        QCOMPARE(w.logPlot->parentWidget(), w.ui.tab_Logger);
        QCOMPARE(w.logPlot->geometry(), QRect(20, 20, 691, 331));
    }

    void startWithoutConnection()
    {
        WindowBench bench;
        BoxAnswerer boxes;
        bench.window->ui.Button_LogStart->click();
        QCOMPARE(boxes.texts(), QStringList{"No connected device!"});
        QVERIFY(logFiles().isEmpty());
    }

    // A log at a period: its file, its rows, the displays showing its values,
    // the poll off the line, and the file complete after Stop.
    void logAtAPeriod()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        w.autoRangePending = false;
        w.screenTimer->start();
        startLog(w, QStringLiteral("100ms"));
        QCOMPARE(logFiles().size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^Log_\\d{8}-\\d{6}\\.csv$")).match(logFiles().first()).hasMatch());
        QTest::qWait(1050);
        QVERIFY(lcdShows(w.ui.lcdVoltage, QStringLiteral("5.00")));
        QVERIFY(lcdShows(w.ui.lcdCurrent, QStringLiteral("0.500")));
        w.ui.Button_LogStop->click();
        QVERIFY(!w.logTimer->isActive());

        const QList<QByteArray> lines = logRows(logFiles().first());
        QCOMPARE(lines.first(), QByteArray("time,elapsed_s,voltage_V,current_A,power_W"));
        const QList<QByteArray> rows = lines.mid(1);
        QVERIFY2(rows.size() >= 10 && rows.size() <= 12, qPrintable(QString::number(rows.size())));
        for (const QByteArray &row : rows)
            QVERIFY2(row.endsWith(",5.00,0.500,2.500"), row.constData());
        // Only the logger asked: voltage and current by turns, no poll between.
        const QStringList sent = bench.supply.commands();
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(sent.at(i), QString::fromLatin1(i % 2 == 0 ? "VOUT1?" : "IOUT1?"));
        QCOMPARE(sent.size(), 2 * rows.size());
        QVERIFY(w.ui.label_LogStatus->text().startsWith(logFiles().first() + QStringLiteral(": ")));
        QVERIFY(w.ui.label_LogStatus->text().contains(QStringLiteral("%1 rows").arg(rows.size())));

        // The poll comes back after the log.
        bench.supply.emulator.clearTranscript();
        QTRY_VERIFY_WITH_TIMEOUT(bench.supply.commands().contains("VOUT1?"), 1500);
    }

    // At "max" the samples come back to back, and the knobs, the presets, the
    // output switch and the Test tab take their turn between two samples.
    void controlsBetweenSamples()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.autoRangePending = false;
        startLog(w, QStringLiteral("max"));
        QTest::qWait(100);
        w.ui.Button_12V->click();
        w.ui.Button_OnOff->click();
        w.ui.Button_Status->click();
        QTest::qWait(100);
        w.ui.Button_LogStop->click();
        const QStringList sent = bench.supply.commands();
        QVERIFY(sent.contains("VSET1:12.00") && sent.contains("OUT1") && sent.contains("STATUS?"));
        QCOMPARE(bench.supply.emulator.state().setVoltage, 12.0);
        QVERIFY(logRows(logFiles().first()).size() > 20);
        // Each exchange whole: no reading split by another command.
        for (int i = 0; i + 1 < sent.size(); ++i) {
            if (sent.at(i) == "VOUT1?")
                QCOMPARE(sent.at(i + 1), QStringLiteral("IOUT1?"));
        }
    }

    // The recorder and the logger do not run at once.
    void exclusionWithRecorder()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        startLog(w, QStringLiteral("1s"));
        {
            BoxAnswerer boxes;
            w.ui.Button_Draw->click();
            QCOMPARE(boxes.texts(), QStringList{"The logger is running!"});
            QVERIFY(!w.currentTimer->isActive());
        }
        w.ui.Button_LogStop->click();
        w.ui.comboBox_currenttime->setCurrentIndex(7);
        w.ui.Button_Draw->click();
        BoxAnswerer boxes;
        w.ui.Button_LogStart->click();
        QCOMPARE(boxes.texts(), QStringList{"The current recorder is running!"});
        QVERIFY(!w.logTimer->isActive());
        QCOMPARE(logFiles().size(), 1);
        w.currentTimer->stop();
    }

    // Start while the logger runs changes nothing: the same run, the same file.
    void secondStart()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        startLog(w, QStringLiteral("100ms"));
        QTest::qWait(250);
        const LogRun *running = w.logRun.get();
        w.ui.Button_LogStart->click();
        QCOMPARE(w.logRun.get(), running);
        QTest::qWait(250);
        w.ui.Button_LogStop->click();
        QCOMPARE(logFiles().size(), 1);
        const QList<QByteArray> rows = logRows(logFiles().first()).mid(1);
        QVERIFY2(rows.size() >= 4, qPrintable(QString::number(rows.size())));
    }

    // Unplugged, rows with empty values: one a period, and at "max" one a
    // second; the logger opens the port again by itself and goes on once the
    // supply is back.
    void unplugAndResume_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("unpluggedMs");
        QTest::addColumn<int>("leastEmpty");
        QTest::addColumn<int>("emptyEveryMs");
        QTest::newRow("100ms") << "100ms" << 700 << 5 << 100;
        QTest::newRow("max") << "max" << 3000 << 3 << 1000;
    }

    void unplugAndResume()
    {
        QFETCH(QString, period);
        QFETCH(int, unpluggedMs);
        QFETCH(int, leastEmpty);
        QFETCH(int, emptyEveryMs);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        startLog(w, period);
        QTest::qWait(300);
        bench.supply.emulator.hangUp();
        QTest::qWait(unpluggedMs);
        QVERIFY(lcdShows(w.ui.lcdVoltage, QStringLiteral("--.--")));
        QVERIFY(bench.supply.emulator.plugIn());
        bench.supply.driveLoad(5.0, 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(lcdShows(w.ui.lcdVoltage, QStringLiteral("5.00")), 3000);
        w.ui.Button_LogStop->click();
        const QList<QByteArray> rows = logRows(logFiles().first()).mid(1);
        QVERIFY(rows.first().endsWith(",5.00,0.500,2.500"));
        QVERIFY(rows.last().endsWith(",5.00,0.500,2.500"));
        QList<double> empty;
        for (const QByteArray &row : rows) {
            if (row.endsWith(",,,"))
                empty << row.split(',').at(1).toDouble();
        }
        // The port is tried every 2 s: the rows stay empty until the try after the plug-in.
        const int mostEmpty = (unpluggedMs + 2100) / emptyEveryMs + 1;
        QVERIFY2(empty.size() >= leastEmpty && empty.size() <= mostEmpty, qPrintable(QString::number(empty.size())));
        // At "max", a second from one to the next; at a period, the period's own schedule.
        if (period == QLatin1String("max")) {
            for (int i = 1; i < empty.size(); ++i)
                QVERIFY2(empty.at(i) - empty.at(i - 1) >= 0.99, qPrintable(QString::number(empty.at(i))));
        }
    }

    // A file that cannot be created says so, and nothing logs.
    void fileCannotBeCreated()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        QVERIFY(privatemounts::bindReadOnly(dataFolder));
        BoxAnswerer boxes;
        startLog(w, QStringLiteral("100ms"));
        QCOMPARE(boxes.texts(), QStringList{"Can not save file!"});
        QVERIFY(!w.logTimer->isActive());
        QVERIFY(privatemounts::unmount(dataFolder));
        QVERIFY(logFiles().isEmpty());
    }

    // A disk that fills up during the log says so and stops it; the rows
    // written before stay whole.
    void fileCannotBeWritten()
    {
        EmulatorOptions paced = EmulatedSupply::fastOptions();
        paced.pacing = true; // about 2.3 KiB of rows a second: the first seconds fit
        WindowBench bench(paced);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        QVERIFY(privatemounts::mountSmallFilesystem(dataFolder, 8));
        BoxAnswerer boxes;
        startLog(w, QStringLiteral("max"));
        QVERIFY(w.logTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{"Can not save file!"}, 10000);
        QVERIFY(!w.logTimer->isActive());
        const QList<QByteArray> lines = logRows(logFiles().first());
        QVERIFY(lines.size() > 1);
        QFile file(dataFolder + '/' + logFiles().first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith('\n'));
        file.close();
        QVERIFY(privatemounts::unmount(dataFolder));
    }

    // Quit ends the log with the file complete; the period is kept.
    void quitEndsTheFile()
    {
        {
            WindowBench bench;
            hmi &w = *bench.window;
            QVERIFY(bench.connect());
            bench.supply.driveLoad(5.0, 1.0);
            startLog(w, QStringLiteral("200ms"));
            QTest::qWait(450);
            w.SaveSettings();
            QVERIFY(!w.logTimer->isActive());
            const QList<QByteArray> rows = logRows(logFiles().first()).mid(1);
            QVERIFY2(rows.size() >= 2 && rows.size() <= 4, qPrintable(QString::number(rows.size())));
        }
        hmi again;
        QCOMPARE(again.ui.comboBox_LogPeriod->currentText(), QStringLiteral("200ms"));
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(LoggerTest)
#include "tst_logger.moc"
