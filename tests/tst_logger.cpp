// The Logger tab against the emulator: a log's file and rows, the displays,
// the charge and energy and the poll while it logs, the chart's curves, the
// other controls between samples, the exclusion with the current recorder, a
// second Start, an unplug at a period and at "max" and the resume, a file
// that cannot be created, the end of the file on Stop and on Quit, and the
// stop conditions: their dialog, its wrong values, their settings, and a run
// that ends itself and says why.

#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/sequences/logrun.h"
#include "core/settings/configvar.h"
#include "core/text/displaytext.h"
#include "sequences/logplot.h"
#include "sequences/stopconditionsdialog.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/lcdpicture.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>

#include <qwt_plot_curve.h>

#include <functional>

Q_DECLARE_METATYPE(StopConditions)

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

// Clicks "Stop when..." and works the dialog while it is open; a dialog that
// `work` leaves open is cancelled.
void withStopDialog(hmi &w, const std::function<void(StopConditionsDialog &)> &work)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = w.findChild<StopConditionsDialog *>();
        opened = dialog && dialog->isVisible();
        if (!dialog)
            return;
        work(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    w.ui.Button_LogStopWhen->click();
    QVERIFY(opened);
}

// Every condition on, with values a classic unit takes.
void fillAll(StopConditionsDialog &dialog)
{
    for (QCheckBox *box : {dialog.currentBelow, dialog.voltageAbove, dialog.voltageBelow, dialog.charge, dialog.energy,
                           dialog.time, dialog.outputOff})
        box->setChecked(true);
    dialog.currentBelowValue->setText("0.1");
    dialog.currentBelowFor->setText("60");
    dialog.voltageAboveValue->setText("14.4");
    dialog.voltageBelowValue->setText("10.5");
    dialog.chargeValue->setText("2.5");
    dialog.energyValue->setText("30");
    dialog.timeValue->setText("7200");
}

QByteArray field(const QByteArray &row, int index)
{
    return row.split(',').value(index);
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
        QCOMPARE(w.ui.label_LogChargeValue->text(), QStringLiteral("0.000 Ah"));
        QCOMPARE(w.ui.label_LogEnergyValue->text(), QStringLiteral("0.000 Wh"));
    }

    // The voltage and the current in the colours of their large displays,
    // the current dashed and on top: where the two lie on each other, both show.
    void curves()
    {
        hmi w;
        const QwtPlotItemList curves = w.logPlot->itemList(QwtPlotItem::Rtti_PlotCurve);
        QCOMPARE(curves.size(), 2);
        const auto *voltage = static_cast<const QwtPlotCurve *>(curves.at(0));
        const auto *current = static_cast<const QwtPlotCurve *>(curves.at(1));
        QCOMPARE(voltage->title().text(), QStringLiteral("Voltage"));
        QCOMPARE(voltage->pen().color(), w.ui.lcdVoltage->palette().color(QPalette::Active, QPalette::WindowText));
        QCOMPARE(voltage->pen().style(), Qt::SolidLine);
        QCOMPARE(current->title().text(), QStringLiteral("Current"));
        QCOMPARE(current->pen().color(), w.ui.lcdCurrent->palette().color(QPalette::Active, QPalette::WindowText));
        QVERIFY(current->pen().style() != Qt::SolidLine && current->pen().style() != Qt::NoPen);
        QVERIFY(current->pen().widthF() < voltage->pen().widthF());
        QVERIFY(current->z() > voltage->z());
        QVERIFY(voltage->pen().color() != current->pen().color());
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
        QVERIFY(bench.connectPolling(5.0, 1.0));
        startLog(w, QStringLiteral("100ms"));
        QCOMPARE(logFiles().size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^Log_\\d{8}-\\d{6}\\.csv$")).match(logFiles().first()).hasMatch());
        QTest::qWait(1050);
        QVERIFY(lcdShows(w.ui.lcdVoltage, QStringLiteral("5.00")));
        QVERIFY(lcdShows(w.ui.lcdCurrent, QStringLiteral("0.500")));
        QVERIFY(w.ui.label_LogStatus->text().startsWith(logFiles().first() + QStringLiteral(": ")));
        QVERIFY(w.ui.label_LogStatus->text().contains(QStringLiteral(" rows, ")));
        QVERIFY(w.ui.label_LogChargeValue->text().endsWith(QStringLiteral(" mAh")));
        w.ui.Button_LogStop->click();
        QVERIFY(!w.logTimer->isActive());

        const QList<QByteArray> lines = logRows(logFiles().first());
        QCOMPARE(lines.first(), QByteArray("time,elapsed_s,voltage_V,current_A,power_W,charge_Ah,energy_Wh"));
        const QList<QByteArray> rows = lines.mid(1);
        QVERIFY2(rows.size() >= 10 && rows.size() <= 12, qPrintable(QString::number(rows.size())));
        for (const QByteArray &row : rows)
            QVERIFY2(row.contains(",5.00,0.500,2.500,"), row.constData());
        // The sums of the last row, on the tab and in the status line.
        const QString charge = chargeText(field(rows.last(), 5).toDouble());
        const QString energy = energyText(field(rows.last(), 6).toDouble());
        QVERIFY(charge.endsWith(" mAh") && energy.endsWith(" mWh"));
        QCOMPARE(w.ui.label_LogChargeValue->text(), charge);
        QCOMPARE(w.ui.label_LogEnergyValue->text(), energy);
        QCOMPARE(w.ui.label_LogStatus->text(), QStringLiteral("Stopped by hand; 0:00:01, %1, %2").arg(charge, energy));
        // Only the logger asked: voltage and current by turns, no poll between.
        const QStringList sent = bench.supply.commands();
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(sent.at(i), QString::fromLatin1(i % 2 == 0 ? "VOUT1?" : "IOUT1?"));
        QCOMPARE(sent.size(), 2 * rows.size());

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
        // Each reply waits for its request's wire time: about 13 ms a row.
        QVERIFY(logRows(logFiles().first()).size() > 10);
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
        QVERIFY(rows.first().contains(",5.00,0.500,2.500,"));
        QVERIFY(rows.last().contains(",5.00,0.500,2.500,"));
        QList<double> empty;
        for (const QByteArray &row : rows) {
            if (row.contains(",,,,"))
                empty << field(row, 1).toDouble();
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

    // After an unplug and Stop the status line shows its whole text, "...
    // without readings" included, on lines of its own width, and its tool
    // tip holds the same; the label overlaps nothing else on the tab.
    void statusLineShowsItAll()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        startLog(w, QStringLiteral("max"));
        QTest::qWait(300);
        bench.supply.emulator.hangUp();
        QTest::qWait(2500);
        w.ui.Button_LogStop->click();
        const QLabel *label = w.ui.label_LogStatus;
        QVERIFY2(label->text().endsWith(QLatin1String(" without readings")), qPrintable(label->text()));
        w.ui.tabWidget->setCurrentWidget(w.ui.tab_Logger);
        w.show(); // the tab page takes its size
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(label->toolTip(), label->text());
        const int flags = (label->wordWrap() ? Qt::TextWordWrap : 0) | int(label->alignment());
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000), flags, label->text());
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(needed.width()).arg(needed.height())));
        QVERIFY(w.ui.tab_Logger->rect().contains(label->geometry()));
        for (const QWidget *other : w.ui.tab_Logger->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != label)
                QVERIFY2(!other->geometry().intersects(label->geometry()), qPrintable(other->objectName()));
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

    // However a full disk meets the log, the log ends the one way, every
    // time: one "Can not save file!" box, raised once the log has stopped,
    // and a status line that says it stopped and why, never the running
    // count; Stop while the box is up finds no log half ended. The
    // disk fills during the run or is full at the Start, and the box comes
    // on its own or over another that is open.
    void fullDiskEndsTheLogOnce_data()
    {
        QTest::addColumn<QString>("how");
        for (int i = 1; i <= 5; ++i) {
            for (const char *how :
                 {"fills during the run", "full at the start", "over another box", "Stop under the box"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(how)).arg(i))) << how;
        }
    }

    void fullDiskEndsTheLogOnce()
    {
        QFETCH(QString, how);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        QVERIFY(privatemounts::mountSmallFilesystem(dataFolder, 8));
        if (how == QLatin1String("full at the start") || how == QLatin1String("over another box")) {
            // Over another box, the disk is all but full, so that the log
            // meets its end while the other box is still open.
            const qint64 leave = how == QLatin1String("full at the start") ? 0 : 1024;
            QFile filler(dataFolder + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (QStorageInfo(dataFolder).bytesAvailable() > leave && filler.write(QByteArray(512, 'x')) > 0) { }
        }
        QString statusUnderTheBox;
        bool loggingUnderTheBox = true;
        BoxAnswerer boxes(100, [&] {
            if (how == QLatin1String("Stop under the box"))
                w.ui.Button_LogStop->click();
            statusUnderTheBox = w.ui.label_LogStatus->text();
            loggingUnderTheBox = w.logRun != nullptr || w.logTimer->isActive();
            return true;
        });
        if (how == QLatin1String("over another box")) {
            // The log starts, and meets the full disk, while a box of the Test
            // tab waits for its OK.
            QTimer::singleShot(0, [&] { startLog(w, QStringLiteral("max")); });
            w.ui.lineVoltage->setText(QStringLiteral("abc"));
            w.ui.Button_Voltage->click();
        } else {
            startLog(w, QStringLiteral("max"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w.logRun && boxes.texts().contains(QStringLiteral("Can not save file!")), 5000);
        QTest::qWait(300); // any box still to come
        QStringList expected{"Can not save file!"};
        if (how == QLatin1String("over another box"))
            expected << QStringLiteral("Can not set voltage!");
        QCOMPARE(boxes.texts(), expected);
        QVERIFY(!loggingUnderTheBox && !w.logTimer->isActive());

        const QString status = w.ui.label_LogStatus->text();
        QVERIFY2(status.startsWith(QLatin1String("Stopped: cannot write (No space left on device); ")),
                 qPrintable(status));
        QCOMPARE(statusUnderTheBox, status);
        QCOMPARE(logFiles().size(), 1);
        QFile file(dataFolder + '/' + logFiles().first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.isEmpty() || bytes.endsWith('\n'));
        file.close();
        QVERIFY(privatemounts::unmount(dataFolder));
    }

    // A full disk under the log as the program runs it, its line on a thread
    // of its own, the window shown and its poll running between the runs: the log at "max" on a 16 KiB folder, started
    // again and again after its file is removed, ends every time with its box, never silently and never stalled. A
    // fault that shows once in thirty runs shows here with odds of about 19 in 20.
    void fullDiskAgainAndAgain()
    {
        struct Threaded
        {
            Threaded() { LineWorker::setInlineWork(false); }
            ~Threaded() { LineWorker::setInlineWork(true); }
        } threaded;
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(!w.line->isInline());
        QVERIFY(bench.connectPolling(5.0, 1.0));
        w.show();
        QVERIFY(privatemounts::mountSmallFilesystem(dataFolder, 16));
        // All but the last page of it taken, so that each run meets the full
        // disk within a second or two.
        QFile filler(dataFolder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (QStorageInfo(dataFolder).bytesAvailable() > 4096 && filler.write(QByteArray(512, 'x')) > 0) { }
        filler.close();
        BoxAnswerer boxes;
        for (int run = 1; run <= 90; ++run) {
            const int before = boxes.boxes.size();
            startLog(w, QStringLiteral("max"));
            QElapsedTimer waited;
            waited.start();
            while ((boxes.boxes.size() == before || w.logRun || w.logTimer->isActive()) && waited.elapsed() < 15000)
                QTest::qWait(10);
            QVERIFY2(boxes.boxes.size() == before + 1,
                     qPrintable(QStringLiteral("run %1: %2 boxes in 15 s, status \"%3\", %4 files")
                                    .arg(run)
                                    .arg(boxes.boxes.size() - before)
                                    .arg(w.ui.label_LogStatus->text())
                                    .arg(logFiles().size())));
            QCOMPARE(boxes.texts().last(), QStringLiteral("Can not save file!"));
            QVERIFY(!w.logRun && !w.logTimer->isActive());
            QVERIFY2(w.ui.label_LogStatus->text().startsWith(QLatin1String("Stopped: cannot write")),
                     qPrintable(w.ui.label_LogStatus->text()));
            for (const QString &name : logFiles())
                QVERIFY(QFile::remove(dataFolder + '/' + name));
        }
        QVERIFY(privatemounts::unmount(dataFolder));
    }

    // A wrong value in a condition that is on keeps the dialog open and says
    // which; the conditions stay as they were until OK takes them all. A
    // condition that is off takes no part.
    void stopDialogRefusesWrongValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        // No unit has told its identity: 30 V and 3 A may be set.
        QTest::newRow("current above what may be set") << "currentBelowValue"
                                                       << "3.01"
                                                       << "Current below: not a number from 0 to 3 (A)";
        QTest::newRow("time below negative") << "currentBelowFor"
                                             << "-1"
                                             << "Current below, for: not a number from 0 (s)";
        QTest::newRow("voltage above the rating") << "voltageAboveValue"
                                                  << "30.5"
                                                  << "Voltage above: not a number from 0 to 30 (V)";
        QTest::newRow("voltage with a comma") << "voltageBelowValue"
                                              << "12,5"
                                              << "Voltage below: not a number from 0 to 30 (V)";
        QTest::newRow("charge 0") << "chargeValue"
                                  << "0"
                                  << "Charge reached: not a number above 0 (Ah)";
        QTest::newRow("energy empty") << "energyValue"
                                      << ""
                                      << "Energy reached: not a number above 0 (Wh)";
        QTest::newRow("time nan") << "timeValue"
                                  << "nan"
                                  << "Time elapsed: not a number above 0 (s)";
    }

    void stopDialogRefusesWrongValues()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        hmi w;
        const StopConditions before = w.logStops;
        withStopDialog(w, [&](StopConditionsDialog &dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Stop conditions"));
            fillAll(dialog);
            auto *wrong = dialog.findChild<QLineEdit *>(field);
            QVERIFY(wrong);
            wrong->setText(text);
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.problem->text(), problem);
            QCOMPARE(w.logStops.charge.on, before.charge.on);
            QCOMPARE(w.logStops.outputOff, before.outputOff);

            // The same value in a condition that is off: OK takes the others.
            for (QCheckBox *box : dialog.findChildren<QCheckBox *>()) {
                if (box->objectName() != QLatin1String("outputOff") && field.startsWith(box->objectName()))
                    box->setChecked(false);
            }
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(w.logStops.outputOff);
        QCOMPARE(w.logStops.energy.on, field != QLatin1String("energyValue"));
        QCOMPARE(w.logStops.voltageAbove.on, field != QLatin1String("voltageAboveValue"));
        // Its former value stays.
        if (field == QLatin1String("chargeValue"))
            QCOMPARE(w.logStops.charge.value, before.charge.value);
        else
            QCOMPARE(w.logStops.charge.value, 2.5);
    }

    // The dialog's conditions are kept in the settings and come back in the
    // next window; a damaged value leaves its condition off.
    void stopConditionsKeptInSettings()
    {
        {
            ConfigVar where;
            QSettings().clear(); // what the tests before saved
        }
        {
            hmi w;
            withStopDialog(w, [&](StopConditionsDialog &dialog) {
                for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
                    QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
                fillAll(dialog);
                dialog.voltageBelow->setChecked(false);
                dialog.buttons->button(QDialogButtonBox::Ok)->click();
            });
            QVERIFY(w.logStops.currentBelow.on && !w.logStops.voltageBelow.on);
            w.SaveSettings();
        }
        {
            ConfigVar config;
            const auto stored = [&](const char *key) {
                QString text;
                config.ReadSetting(key, &text);
                return text;
            };
            QCOMPARE(stored("LogStopCurrentBelow"), QStringLiteral("true"));
            QCOMPARE(stored("LogStopCurrentBelowValue"), QStringLiteral("0.1"));
            QCOMPARE(stored("LogStopCurrentBelowFor"), QStringLiteral("60"));
            QCOMPARE(stored("LogStopVoltageBelow"), QStringLiteral("false"));
            QCOMPARE(stored("LogStopVoltageBelowValue"), QStringLiteral("10.5"));
            QCOMPARE(stored("LogStopTimeValue"), QStringLiteral("7200"));
            QCOMPARE(stored("LogStopOutputOff"), QStringLiteral("true"));
            config.WriteSetting("LogStopEnergyValue", QStringLiteral("lots"));
        }
        hmi again;
        withStopDialog(again, [&](StopConditionsDialog &dialog) {
            QVERIFY(dialog.currentBelow->isChecked() && dialog.voltageAbove->isChecked() && dialog.time->isChecked());
            QVERIFY(dialog.outputOff->isChecked());
            QVERIFY(!dialog.voltageBelow->isChecked());
            QVERIFY(!dialog.energy->isChecked());
            QVERIFY(!dialog.energyValue->isEnabled());
            QCOMPARE(dialog.currentBelowValue->text(), QStringLiteral("0.1"));
            QCOMPARE(dialog.currentBelowFor->text(), QStringLiteral("60"));
            QCOMPARE(dialog.voltageAboveValue->text(), QStringLiteral("14.4"));
            QCOMPARE(dialog.voltageBelowValue->text(), QStringLiteral("10.5"));
            QCOMPARE(dialog.chargeValue->text(), QStringLiteral("2.5"));
            QCOMPARE(dialog.energyValue->text(), QStringLiteral("1"));
            QCOMPARE(dialog.timeValue->text(), QStringLiteral("7200"));
        });
    }

    // A run ends itself on a condition as by Stop, its file complete, the
    // output switched off when asked, and the status line says why and what
    // it reached. An output the status shows still on, or a status that does
    // not come, is said before the figures, and the output is shown on.
    void runEndsItself_data()
    {
        QTest::addColumn<StopConditions>("conditions");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("shownOff");
        QTest::addColumn<QStringList>("afterLastReading");
        StopConditions charge;
        charge.charge = {true, 0.0001};
        charge.outputOff = true;
        const QStringList once{"OUT0", "STATUS?"};
        QTest::newRow("charge reached, output off") << charge << ""
                                                    << "Stopped: charge reached 0.1 mAh; 0:00:0" << true << once;
        StopConditions time;
        time.time = {true, 0.5};
        QTest::newRow("time elapsed, output left on")
            << time << ""
            << "Stopped: time elapsed 0.5 s; 0:00:00, " << false << QStringList();
        // The switch goes out twice, and the status is read once more.
        QTest::newRow("charge reached, output stuck on")
            << charge << "output stuck"
            << "Stopped: charge reached 0.1 mAh; the output did not switch off; 0:00:0" << false
            << once + once + QStringList{"STATUS?"};
        time.outputOff = true;
        QTest::newRow("time elapsed, supply silent")
            << time << "silent"
            << "Stopped: time elapsed 0.5 s; the supply did not answer, the output may be on; 0:00:0" << false << once;
    }

    void runEndsItself()
    {
        QFETCH(StopConditions, conditions);
        QFETCH(QString, fault);
        QFETCH(QString, why);
        QFETCH(bool, shownOff);
        QFETCH(QStringList, afterLastReading);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        w.ui.Button_OnOff->click();
        QCOMPARE(w.ui.Button_OnOff->text(), QStringLiteral("OFF"));
        EmulatorOptions options = bench.supply.emulator.options();
        options.outputStuck = fault == QLatin1String("output stuck");
        bench.supply.emulator.setOptions(options);
        w.logStops = conditions;
        startLog(w, QStringLiteral("max"));
        if (fault == QLatin1String("silent")) {
            QTest::qWait(100);
            options.silent = true;
            bench.supply.emulator.setOptions(options);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w.logTimer->isActive(), 5000);
        QVERIFY(!w.logRun);

        const QList<QByteArray> rows = logRows(logFiles().first()).mid(1);
        const QString charge = chargeText(field(rows.last(), 5).toDouble());
        const QString energy = energyText(field(rows.last(), 6).toDouble());
        QVERIFY2(w.ui.label_LogStatus->text().startsWith(why), qPrintable(w.ui.label_LogStatus->text()));
        QVERIFY2(w.ui.label_LogStatus->text().endsWith(QStringLiteral(", %1, %2").arg(charge, energy)),
                 qPrintable(w.ui.label_LogStatus->text()));
        QCOMPARE(w.ui.label_LogStatus->toolTip(), w.ui.label_LogStatus->text());
        QCOMPARE(w.ui.label_LogChargeValue->text(), charge);
        QCOMPARE(w.ui.label_LogEnergyValue->text(), energy);
        if (conditions.charge.on) // to within the row's six decimals
            QVERIFY(field(rows.last(), 5).toDouble() >= 0.0001 - 0.0000005);

        const QStringList sent = bench.supply.commands();
        // A silent unit still acts on what it hears.
        QCOMPARE(bench.supply.emulator.state().outputOn,
                 !conditions.outputOff || fault == QLatin1String("output stuck"));
        QCOMPARE(w.outputOn, !shownOff);
        QCOMPARE(w.ui.Button_OnOff->text(), shownOff ? QStringLiteral("ON") : QStringLiteral("OFF"));
        QCOMPARE(sent.mid(sent.lastIndexOf("IOUT1?") + 1), afterLastReading);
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
