// The window with its link on the line's own thread, as the program runs it:
// every exchange comes back to the window as a queued call, and what the
// window shows, sends and writes is what it did inline. A log at "max" hands
// its samples over in batches, and other work waits for one sample, not for a
// batch.

#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/remote/remoteserver.h"
#include "core/sequences/logrun.h"
#include "core/text/messages.h"
#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <qwt_knob.h>

#include <functional>
#include <memory>

namespace {

// Every exchange asked for has run and its outcome has come back.
void settle(hmi &w)
{
    QTRY_VERIFY_WITH_TIMEOUT(w.line->pending() == 0, 10000);
    QTest::qWait(20);
}

int voltageRequests(const WindowBench &bench)
{
    return int(bench.supply.commands().count(QStringLiteral("VOUT1?")));
}

// Starts a log at "max" and, at its first hand-over after 300 ms, counts the
// samples asked so far into askedBefore and does act. The slot runs after the
// window's own, so the next batch is queued first. Disconnect the result.
QMetaObject::Connection atABatchStart(WindowBench &bench, int &askedBefore, const std::function<void()> &act)
{
    hmi &w = *bench.window;
    w.autoRangePending = false;
    w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("max"));
    w.ui.Button_LogStart->click();
    QTest::qWait(300);
    askedBefore = -1;
    return QObject::connect(w.logTimer, &QTimer::timeout, [&bench, &askedBefore, act] {
        if (askedBefore >= 0)
            return;
        askedBefore = voltageRequests(bench);
        act();
    });
}

} // namespace

class LineThreadTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // Every test on the window connected to the supply, the link on the
    // line's thread.
    void init()
    {
        LineWorker::setInlineWork(false);
        bench = std::make_unique<WindowBench>();
        QVERIFY(bench->connect());
    }
    void cleanup() { bench.reset(); }

    void thePollShowsTheSupplysReadings()
    {
        hmi &w = *bench->window;
        QVERIFY(w.serial->thread() != QThread::currentThread());
        pollWithLoad(5.0);
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.lcdVoltage->value(), 5.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.lcdCurrent->value(), 0.5, 5000);
    }

    // Values passed while a set is under way are never sent; the last one is,
    // once.
    void aKnobTurnedFastSendsOnlyTheLatestValue()
    {
        hmi &w = *bench->window;
        w.Button_Dial_MidVolt();
        for (const double volts : {1.0, 2.0, 3.0, 4.0})
            w.voltKnob->setValue(volts);
        settle(w);
        const QStringList commands = bench->supply.commands();
        QCOMPARE(commands.count(QStringLiteral("VSET1:01.00")), 1);
        QCOMPARE(commands.count(QStringLiteral("VSET1:02.00")), 0);
        QCOMPARE(commands.count(QStringLiteral("VSET1:03.00")), 0);
        QCOMPARE(commands.count(QStringLiteral("VSET1:04.00")), 1);
        QCOMPARE(w.ui.lcdVoltage->value(), 4.0);
    }

    // The box comes once the exchange is back, and the poll stays off the
    // line until it is answered.
    void aTestTabButtonSaysWhatItCouldNot()
    {
        hmi &w = *bench->window;
        EmulatorOptions silent = EmulatedSupply::fastOptions();
        silent.silent = true;
        bench->supply.emulator.setOptions(silent);
        BoxAnswerer boxes(0, [&] { return w.screenUpdateAllowed(); });
        w.ui.Button_GetVoltage->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 10000);
        QCOMPARE(boxes.boxes.first().text, QString::fromLatin1(message::CanNotReadVoltage));
        QVERIFY(!boxes.boxes.first().probe);
        QVERIFY(w.ui.lineReadVoltage->text().isEmpty());
        QVERIFY(w.screenUpdateAllowed());
    }

    void aPlaySetsEachRowInTurn()
    {
        hmi &w = *bench->window;
        const QStringList rows{QStringLiteral("1.5"), QStringLiteral("2.5"), QStringLiteral("3.5")};
        for (int row = 0; row < rows.size(); ++row)
            w.voltageModel->item(row, 0)->setText(rows[row]);
        w.ui.line_PlayStart->setText(QStringLiteral("1"));
        w.ui.line_PlayStop->setText(QStringLiteral("3"));
        w.ui.comboBox_PlayTime->setCurrentIndex(0);
        w.ui.Button_VoltPlayRun->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.playTimer->isActive(), 10000);
        settle(w);
        QStringList sets;
        for (const QString &command : bench->supply.commands()) {
            if (command.startsWith(QStringLiteral("VSET1:")))
                sets << command;
        }
        QCOMPARE(
            sets,
            (QStringList{QStringLiteral("VSET1:01.50"), QStringLiteral("VSET1:02.50"), QStringLiteral("VSET1:03.50")}));
        QCOMPARE(w.ui.lcdPlayCounter->intValue(), 3);
    }

    void aRecordingPlotsTheSupplysCurrent()
    {
        hmi &w = *bench->window;
        bench->supply.driveLoad(3.0, 1.0);
        w.ui.comboBox_currenttime->setCurrentIndex(0);
        w.ui.Button_Draw->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.sampleCount >= 3, 10000);
        w.currentTimer->stop();
        settle(w);
        for (int i = 0; i < w.sampleCount; ++i)
            QCOMPARE(w.plot->SampleAt(i), 0.3);
    }

    // The steps run on the line's thread; Stop waits for the one under way
    // and leaves the file whole.
    void aLogWritesRowsAndStopsWhole()
    {
        hmi &w = *bench->window;
        bench->supply.driveLoad(2.0, 1.0);
        w.ui.Button_LogStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.logRun && w.logRun->writer().rows() >= 3, 10000);
        const QString file = w.logRun->writer().fileName();
        w.ui.Button_LogStop->click();
        QVERIFY(!w.logRun);
        settle(w);
        QCOMPARE(w.ui.lcdVoltage->value(), 2.0);
        QFile written(QDir(QStringLiteral("SupplyData")).filePath(QFileInfo(file).fileName()));
        if (!written.exists())
            written.setFileName(file);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(file));
        const QList<QByteArray> lines = written.readAll().split('\n');
        QVERIFY(lines.size() >= 4);
        QVERIFY(lines.at(1).contains("2.00"));
    }

    // At "max" the line's thread takes the samples back to back and hands
    // them over a batch at a time: far fewer hand-overs than samples, and
    // every sample still has its row.
    void maxHandsSamplesOverInBatches()
    {
        hmi &w = *bench->window;
        w.autoRangePending = false;
        int handOvers = 0;
        QObject::connect(w.logTimer, &QTimer::timeout, [&] { ++handOvers; });
        w.ui.comboBox_LogPeriod->setCurrentText(QStringLiteral("max"));
        w.ui.Button_LogStart->click();
        QTest::qWait(1000);
        w.ui.Button_LogStop->click();
        settle(w);
        const int rows = int(bench->supply.commands().count(QStringLiteral("VOUT1?")));
        QVERIFY2(rows > 3 * handOvers, qPrintable(QStringLiteral("%1 rows, %2 hand-overs").arg(rows).arg(handOvers)));
        QCOMPARE(int(bench->supply.commands().count(QStringLiteral("IOUT1?"))), rows);
    }

    // Other work that comes for the line while a batch runs waits for the
    // sample under way, not for the batch: here it is queued right behind the
    // batch's start.
    void workDuringABatchWaitsOneSample()
    {
        hmi &w = *bench->window;
        int askedBefore = -1;
        int askedWhenRun = -1;
        bool done = false;
        const QMetaObject::Connection tick = atABatchStart(*bench, askedBefore, [&] {
            w.line->run(
                &w, [&](SupplyLink &) { askedWhenRun = voltageRequests(*bench); }, [&] { done = true; });
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 3000);
        QObject::disconnect(tick);
        w.ui.Button_LogStop->click();
        QVERIFY2(askedWhenRun - askedBefore <= 1,
                 qPrintable(QStringLiteral("%1 samples before the work").arg(askedWhenRun - askedBefore)));
    }

    // A Stop during a batch at "max" ends it at its next sample: the wait
    // for the line counts as work waiting, so the log does not go on for
    // the batch's own time after the user stopped it.
    void aStopDuringABatchEndsItAtOnce()
    {
        hmi &w = *bench->window;
        int askedBefore = -1;
        const QMetaObject::Connection tick = atABatchStart(*bench, askedBefore, [&w] { w.ui.Button_LogStop->click(); });
        QTRY_VERIFY_WITH_TIMEOUT(askedBefore >= 0 && !w.logRun, 3000);
        QObject::disconnect(tick);
        const int after = voltageRequests(*bench) - askedBefore;
        QVERIFY2(after <= 1, qPrintable(QStringLiteral("%1 samples after the Stop").arg(after)));
    }

    // Stop pressed while the run is still being made on the line's thread:
    // the log ends, it does not start after the Stop.
    void aStopWhileTheLogStartsEndsIt()
    {
        hmi &w = *bench->window;
        w.ui.Button_LogStart->click();
        w.ui.Button_LogStop->click();
        settle(w);
        QTest::qWait(300);
        QVERIFY(!w.logRun);
        QVERIFY(!w.logTimer->isActive());
        QVERIFY2(w.ui.label_LogStatus->text().startsWith(QStringLiteral("Stopped")),
                 qPrintable(w.ui.label_LogStatus->text()));
    }

    void anUnplugDuringThePollShowsNoReading()
    {
        hmi &w = *bench->window;
        pollWithLoad(5.0);
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.lcdVoltage->value(), 5.0, 5000);
        bench->supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.line->view().open, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.lcdVoltage->value() != 5.0, 5000);
        stopPolling();
    }

    // Quit while a reply is slow: the set asked for before it still reaches
    // the supply, and the window goes without waiting on an outcome.
    void quitWhileAnExchangeRuns()
    {
        hmi &w = *bench->window;
        EmulatorOptions slow = EmulatedSupply::fastOptions();
        slow.replyDelayMs = 150;
        bench->supply.emulator.setOptions(slow);
        w.ui.Button_GetVoltage->click();
        w.Button_Dial_MidVolt();
        w.voltKnob->setValue(6.0);
        w.Button_Quit();
        QVERIFY(w.line->pending() == 0);
        QVERIFY(bench->supply.commands().contains(QStringLiteral("VSET1:06.00")));
        bench->window.reset();
    }

    // A client's line runs in the same queue, and what it set reaches the
    // knob as a queued call from the line's thread.
    void aClientIsAnsweredFromTheLinesThread()
    {
        hmi &w = *bench->window;
        pollWithLoad(4.0);
        QLocalSocket client;
        client.connectToServer(w.remoteServer->localPath());
        QVERIFY(client.waitForConnected(3000));
        client.write("MEAS:VOLT?\n");
        QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), 5000);
        QCOMPARE(client.readLine().trimmed().toDouble(), 4.0);
        client.write("VOLT 7.5\n");
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.lcdVoltage->value(), 7.5, 5000);
        QCOMPARE(bench->supply.commands().count(QStringLiteral("VSET1:07.50")), 1);
        stopPolling();
    }

private:
    // The poll every 100 ms, the emulator's load driven at volts with 1 A.
    void pollWithLoad(double volts)
    {
        bench->supply.driveLoad(volts, 1.0);
        bench->window->screenTimer->start(100);
    }
    // No exchange of the poll left under way when the window ends.
    void stopPolling()
    {
        bench->window->screenTimer->stop();
        settle(*bench->window);
    }

    std::unique_ptr<WindowBench> bench;
};

VOLTIQON_SUPPLY_TEST_MAIN(LineThreadTest)
#include "tst_linethread.moc"
