// Every use of the line against every fault the emulator can put on it: the
// live poll, a Test-tab command, a knob turn, a preset, a play step and a
// recording sample, each with a supply that is silent, late, talks garbage,
// puts a stray byte in front of its replies, an extra byte after ISET1?,
// sends a sixteen-character identity, drops commands that follow too closely,
// or hangs up. Each cell checks that the window does not crash, that the
// action blocks no longer than its exchanges may, that the result is the one
// for a missing or wrong answer, and, after a hang-up, that a replug and
// Connect bring back a working window.

#include "core/link/serialhandler.h"
#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <qwt_knob.h>

#include <functional>

namespace {

EmulatorOptions faultOptions(const QString &fault)
{
    EmulatorOptions options = EmulatedSupply::fastOptions();
    if (fault == "silent")
        options.silent = true;
    else if (fault == "late")
        options.replyDelayMs = 250; // past the 200 ms waits, within the 1 s one
    else if (fault == "garbage")
        options.garbageReplies = true;
    else if (fault == "stray byte")
        options.strayByteBeforeReply = true;
    else if (fault == "extra byte")
        options.extraByteAfterCurrentQuery = true;
    else if (fault == "short identity")
        options.shortIdentity = true;
    else if (fault == "dropped")
        options.minCommandGapMs = 30;
    else if (fault == "hang-up")
        options.hangUpAfterCommands = 2; // the connect's identity request is the first
    return options;
}

const QStringList faults
    = {"healthy", "silent", "late", "garbage", "stray byte", "extra byte", "short identity", "dropped", "hang-up"};

QStringList same(const QString &result)
{
    return QStringList(QVector<QString>(faults.size(), result).toList());
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// One use of the line: what it does, the longest its exchanges may block in
// ms, and what it shows afterwards.
struct Use
{
    int longestMs;
    std::function<void(hmi &)> act;
    std::function<QString(hmi &, EmulatedSupply &)> observe;
};

Use useOf(const QString &state)
{
    if (state == "poll") // up to 1 s for the voltage, the gap after a miss, 200 ms for the current
        return {1250, [](hmi &w) { w.UpdateScreen(); },
                [](hmi &w, EmulatedSupply &) {
                    return number(w.ui.lcdVoltage->value()) + " V " + number(w.ui.lcdCurrent->value()) + " A";
                }};
    if (state == "test command") // the identity (150 ms), the gap after a miss, the voltage (1 s)
        return {1200,
                [](hmi &w) {
                    w.ui.Button_ID->click();
                    w.ui.Button_GetVoltage->click();
                },
                [](hmi &w, EmulatedSupply &) { return w.ui.lineId->text() + " |" + w.ui.lineReadVoltage->text(); }};
    // A set: the gap before it, its wire time, the gap before the read-back
    // and its 200 ms wait; sent once more when the read-back is another value.
    if (state == "knob turn")
        return {320, [](hmi &w) { w.voltKnob->setValue(7.0); },
                [](hmi &, EmulatedSupply &s) { return number(s.emulator.state().setVoltage) + " V set"; }};
    if (state == "preset") // two set exchanges
        return {640, [](hmi &w) { w.ui.Button_12V->click(); },
                [](hmi &, EmulatedSupply &s) { return number(s.emulator.state().setVoltage) + " V set"; }};
    if (state == "play") // one set exchange
        return {320, [](hmi &w) { w.PlayVoltage(); },
                [](hmi &w, EmulatedSupply &s) {
                    return number(s.emulator.state().setVoltage) + " V set, " + number(w.ui.lcdVoltage->value())
                        + " V shown";
                }};
    // a recording sample: 200 ms for the current
    return {200, [](hmi &w) { w.DoCurrent(); },
            [](hmi &w, EmulatedSupply &) { return number(w.plot->SampleAt(0)) + " A sampled"; }};
}

} // namespace

class FaultMatrixTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void cell_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("results"); // any of them
        const QString identity = QStringLiteral("KORAD KA3005P V5.5 SN:00000001");
        const QString noVoltage = QStringLiteral("Can not read voltage!");
        // What each use shows, fault by fault, in the order of `faults`; "or"
        // where a hang-up may come before or after a reply has been read.
        const QMap<QString, QStringList> expected = {
            {"poll",
             {"5 V 0.5 A", "0 V 0 A", "5 V 0 A", "0 V 0 A", "0 V 0 A", "5 V 0.5 A", "5 V 0.5 A", "5 V 0 A",
              "5 V 0 A or 0 V 0 A"}},
            // A reading the supply did not give is said in a box, never shown as 0.
            {"test command",
             // Late: the identity's reply comes during the voltage's wait, and is no voltage.
             {identity + " | 5.00", "Error | [" + noVoltage + "]", "Error | [" + noVoltage + "]",
              "#?x!z#?x!z#?x!z#?x!z#?x!z#?x!z | [" + noVoltage + "]", "#" + identity + " | [" + noVoltage + "]",
              identity + " | 5.00", "KORADKA3005PV2.0 | 5.00", identity + " | [" + noVoltage + "]",
              identity + " | [" + noVoltage + "] or Error | [" + noVoltage + "]"}},
            {"knob turn", same("7 V set")},
            {"preset", same("12 V set")},
            {"play", same("4.5 V set, 4.5 V shown")},
            {"recording",
             {"0.5 A sampled", "0 A sampled", "0 A sampled", "0 A sampled", "0 A sampled", "0.5 A sampled",
              "0.5 A sampled", "0.5 A sampled", "0.5 A sampled or 0 A sampled"}},
        };
        for (const QString state : {"poll", "test command", "knob turn", "preset", "play", "recording"}) {
            for (int i = 0; i < faults.size(); ++i) {
                QTest::newRow(qPrintable(state + ", " + faults.at(i)))
                    << state << faults.at(i) << expected.value(state).at(i).split(" or ");
            }
        }
    }

    void cell()
    {
        QFETCH(QString, state);
        QFETCH(QString, fault);
        QFETCH(QStringList, results);
        // The fault starts once the connect has found the unit.
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.emulator.setOptions(faultOptions(fault));
        QTest::qWait(40);                 // past the gap that drops a command
        bench.supply.driveLoad(5.0, 1.0); // 0.5 A
        w.autoRangePending = false;
        if (state == "play") {
            w.voltageModel->setItem(0, 0, new QStandardItem(QStringLiteral("4.5")));
            w.VoltPlayRun();
            w.playTimer->stop(); // the test plays the tick itself
        } else if (state == "recording") {
            w.Button_Draw();
            w.currentTimer->stop();
        }
        const Use use = useOf(state);

        BoxAnswerer boxes;
        QElapsedTimer clock;
        clock.start();
        use.act(w);
        const qint64 blocked = clock.elapsed();
        // Scheduling on a loaded machine adds to the exchanges' own waits.
        QVERIFY2(blocked <= use.longestMs + 200,
                 qPrintable(QStringLiteral("blocked for %1 ms, allowed %2 ms").arg(blocked).arg(use.longestMs)));
        QString seen = use.observe(w, bench.supply);
        if (!boxes.boxes.isEmpty())
            seen += " [" + boxes.texts().join(", ") + "]";
        QVERIFY2(results.contains(seen), qPrintable(seen));
        boxes.boxes.clear();

        // The window answers again at once.
        clock.restart();
        QTest::qWait(1);
        QVERIFY(clock.elapsed() < 100);

        if (fault == "hang-up") {
            QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 2000);
            bench.supply.emulator.setOptions(EmulatedSupply::fastOptions());
            QVERIFY(bench.supply.emulator.plugIn());
            bench.supply.driveLoad(5.0, 1.0);
            w.ui.Button_Connect->click();
            QVERIFY(boxes.boxes.isEmpty());
            QVERIFY(w.isConnected && w.screenUpdateAllowed());
            w.playTimer->stop();
            w.currentTimer->stop();
            w.UpdateScreen();
            QCOMPARE(w.ui.lcdVoltage->value(), 5.0);
            QCOMPARE(w.ui.lcdCurrent->value(), 0.5);
        }
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(FaultMatrixTest)
#include "tst_faultmatrix.moc"
