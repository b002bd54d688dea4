// The voltage and current knobs: their scales per range, their display texts,
// the unit changes of the current knob, the presets, and what reaches the
// supply (from the emulator's transcript) with no wrong value on the way.

#include "core/link/serialhandler.h"
#include "core/panel/knobranges.h"
#include "core/text/displaytext.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/lcdpicture.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <qwt_knob.h>
#include <qwt_scale_div.h>

namespace {

// A window on the emulator; connected only when a test asks for it.
struct Bench : WindowBench
{
    // Applies steps: "V=<volts>" and "A=<value>" set a knob, anything else
    // clicks the button of that name.
    void apply(const QString &step)
    {
        if (step.startsWith("V="))
            window->voltKnob->setValue(step.mid(2).toDouble());
        else if (step.startsWith("A="))
            window->ampereKnob->setValue(step.mid(2).toDouble());
        else
            window->findChild<QPushButton *>(step)->click();
    }
};

// Puts ticks into ascending order, because sameTicks() compares by position and the order within a
// scale division is of no interest to the tests. The list is taken by value, so the caller's copy
// keeps its order.
QList<double> sorted(QList<double> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Compares two ascending lists position by position within 1e-9. Exact equality would fail on
// rounding, since both sides may come from repeated additions such as 0.1 + 0.1 + 0.1, which gives
// 0.30000000000000004.
bool sameTicks(const QList<double> &actual, const QList<double> &expected)
{
    // Rejects a missing or extra tick and also keeps expected[i] within bounds in the loop.
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (qAbs(actual[i] - expected[i]) > 1e-9)
            return false;
    }
    return true;
}

// Lists the values from one end to the other, both included: steps(0.5, 4.5, 1) gives 0.5, 1.5,
// 2.5, 3.5 and 4.5. The step must be positive, or the loop would not end.
QList<double> steps(double from, double to, double step)
{
    QList<double> list;
    // The sum gathers rounding errors and can land just above the end. The margin keeps that last
    // value: without it, steps(0, 0.3, 0.1) would stop at 0.2.
    for (double v = from; v <= to + 1e-9; v += step)
        list << v;
    return list;
}

// Returns the list without the values that occur in the second one, in unchanged order. The tests
// use it because a position has one kind of tick only: whole volts from 1 to 29 without the
// multiples of 5 leave 24 medium ticks.
QList<double> without(QList<double> list, const QList<double> &remove)
{
    QList<double> kept;
    for (double v : list) {
        bool drop = false;
        // Matches within the same 1e-9 tolerance, because a sum of tenths need not equal the same
        // value reached in steps of 0.5.
        for (double r : remove)
            drop = drop || qAbs(v - r) < 1e-9;
        if (!drop)
            kept << v;
    }
    return kept;
}

} // namespace

// Each test function builds its own Bench, so every data row starts from a new window and a new
// emulated supply.
class KnobsTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // The values in a row must follow the order and types of the columns, which is why the modes
    // are cast to int and the bounds are written as doubles.
    void voltScales_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QList<double>>("major");
        QTest::addColumn<QList<double>>("medium");
        QTest::addColumn<QList<double>>("minor");
        QTest::addColumn<int>("totalSteps");
        QTest::addColumn<int>("digits");
        // Steps of 0.1 V: 5 / 50. The 49 tenths between the ends lose the 9 multiples of 0.5,
        // which have longer ticks, so 40 minor ticks remain.
        QTest::newRow("0-5V") << int(LowVolt) << 5.0 << steps(0, 5, 1) << steps(0.5, 4.5, 1)
                              << without(steps(0.1, 4.9, 0.1), steps(0.5, 4.5, 0.5)) << 50 << 3;
        // Steps of 0.25 V: 12 / 48. The minor ticks are the quarters between the longer ones, so
        // 0.25, 0.75, 1.25 and so on up to 11.75.
        QTest::newRow("0-12V") << int(MidVolt) << 12.0 << steps(0, 12, 1) << steps(0.5, 11.5, 1)
                               << steps(0.25, 11.75, 0.5) << 48 << 4;
        // Steps of 1 V: 30 / 30. Every whole volt has a major or medium tick already, so no minor
        // ones are expected.
        QTest::newRow("0-30V") << int(HighVolt) << 30.0 << steps(0, 30, 5) << without(steps(1, 29, 1), steps(5, 25, 5))
                               << QList<double>() << 30 << 2;
    }

    void voltScales()
    {
        QFETCH(int, mode);
        QFETCH(double, upper);
        QFETCH(QList<double>, major);
        QFETCH(QList<double>, medium);
        QFETCH(QList<double>, minor);
        QFETCH(int, totalSteps);
        QFETCH(int, digits);
        Bench bench;
        hmi &w = *bench.window;
        w.Config_VoltDial(VoltDialerType(mode));
        QCOMPARE(w.voltDialMode, mode);
        const QwtScaleDiv scale = w.voltKnob->scaleDiv();
        QCOMPARE(scale.lowerBound(), 0.0);
        QCOMPARE(scale.upperBound(), upper);
        // Ticks are sorted first, so the check is about which ticks exist and not about how the
        // scale was put together.
        QVERIFY(sameTicks(sorted(scale.ticks(QwtScaleDiv::MajorTick)), major));
        QVERIFY(sameTicks(sorted(scale.ticks(QwtScaleDiv::MediumTick)), medium));
        QVERIFY(sameTicks(sorted(scale.ticks(QwtScaleDiv::MinorTick)), minor));
        QCOMPARE(int(w.voltKnob->totalSteps()), totalSteps);
        QCOMPARE(w.lcdVoltKnob->digitCount(), digits);

        // One step of the keyboard moves the knob by one tick.
        w.voltKnob->setValue(0.0);
        // The key press is handled by the knob itself, starting from 0, so the new value equals
        // one step: 0.1, 0.25 or 1 V for the three ranges.
        w.voltKnob->setFocus();
        QTest::keyClick(w.voltKnob, Qt::Key_Up);
        QVERIFY(qAbs(w.voltKnob->value() - upper / totalSteps) < 1e-9);
    }

    void ampereScales_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QList<double>>("major");
        QTest::addColumn<QList<double>>("medium");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("totalSteps");
        // This range counts in milliamperes, so its upper end is 100.0 and one step is 100 / 20 =
        // 5 mA. The other two count in amperes, with steps of 1 / 20 = 0.05 A and 3 / 12 = 0.25 A.
        QTest::newRow("0-100mA") << int(LowAmpere) << 100.0 << steps(0, 100, 10) << steps(5, 95, 10) << "mA" << 20;
        QTest::newRow("0-1A") << int(MidAmpere) << 1.0 << steps(0, 1, 0.1) << steps(0.05, 0.95, 0.1) << "A" << 20;
        // Before a unit has told its identity, the top range spans what the
        // link would send to one: the lowest rating of the family.
        QTest::newRow("0-3A") << int(HighAmpere) << 3.0 << steps(0, 3, 1)
                              << without(steps(0.25, 2.75, 0.25), steps(1, 2, 1)) << "A" << 12;
    }

    void ampereScales()
    {
        QFETCH(int, mode);
        QFETCH(double, upper);
        QFETCH(QList<double>, major);
        QFETCH(QList<double>, medium);
        QFETCH(QString, unit);
        QFETCH(int, totalSteps);
        Bench bench;
        hmi &w = *bench.window;
        // Read before the range is set. As the label starts with A, the mA row shows that
        // Config_AmpereDial() really changes it.
        QCOMPARE(w.ui.label_Ampere->text(), QStringLiteral("A")); // at start
        // The form by itself labels this button 0-5A, as the table in tst_form.cpp states, so the
        // window has to have replaced the text by now.
        QCOMPARE(w.ui.Button_HighAmpere->text(), QStringLiteral("0-3A"));
        w.Config_AmpereDial(AmpereDialerType(mode));
        const QwtScaleDiv scale = w.ampereKnob->scaleDiv();
        QCOMPARE(scale.upperBound(), upper);
        QVERIFY(sameTicks(sorted(scale.ticks(QwtScaleDiv::MajorTick)), major));
        QVERIFY(sameTicks(sorted(scale.ticks(QwtScaleDiv::MediumTick)), medium));
        // None of the three current ranges has minor ticks, so this needs no column.
        QVERIFY(scale.ticks(QwtScaleDiv::MinorTick).isEmpty());
        QCOMPARE(int(w.ampereKnob->totalSteps()), totalSteps);
        QCOMPARE(w.lcdAmpereKnob->digitCount(), 3);
        QCOMPARE(w.ui.label_Ampere->text(), unit);
    }

    // Ranging while the window is built sends nothing and shows nothing.
    void constructionIsSilent()
    {
        Bench bench;
        QVERIFY(bench.supply.plugInAs());
        QCOMPARE(bench.window->voltDialMode, int(MidVolt));
        QCOMPARE(bench.window->ampereDialMode, int(MidAmpere));
        // Runs the event loop for a while, so that a command sent from a timer or a queued call
        // would arrive before the check.
        QTest::qWait(50);
        QVERIFY(bench.supply.received().isEmpty());
    }

    // Without a connected supply the knobs and range buttons work on their own,
    // the presets do nothing, nothing is sent and nothing is said.
    void withoutSupply_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("voltMode");
        QTest::addColumn<double>("volts");
        QTest::addColumn<int>("ampereMode");
        QTest::addColumn<double>("ampereValue");
        // The part that is not touched is expected in its start state: 0-12V and 0-1A, with both
        // knobs at 0.
        QTest::newRow("turn voltage") << "V=7" << int(MidVolt) << 7.0 << int(MidAmpere) << 0.0;
        QTest::newRow("turn current") << "A=0.4" << int(MidVolt) << 0.0 << int(MidAmpere) << 0.4;
        QTest::newRow("0-30V") << "Button_HighVolt" << int(HighVolt) << 0.0 << int(MidAmpere) << 0.0;
        QTest::newRow("0-100mA") << "Button_LowAmpere" << int(MidVolt) << 0.0 << int(LowAmpere) << 0.0;
        // The button name serves as row name and as step. All ten presets expect the start state,
        // so neither range nor value may move.
        for (const char *preset : {"Button_3V", "Button_5V", "Button_12V", "Button_15V", "Button_24V", "Button_10mA",
                                   "Button_50mA", "Button_100mA", "Button_500mA", "Button_2A"})
            QTest::newRow(preset) << preset << int(MidVolt) << 0.0 << int(MidAmpere) << 0.0;
    }

    void withoutSupply()
    {
        QFETCH(QString, step);
        QFETCH(int, voltMode);
        QFETCH(double, volts);
        QFETCH(int, ampereMode);
        QFETCH(double, ampereValue);
        Bench bench;
        QVERIFY(bench.supply.plugInAs());
        // With the port open, a command would have a way to the supply. The silence checked below
        // therefore cannot be explained by a closed port.
        QVERIFY(bench.window->serial->OpenPort(1)); // the port is open, but nobody connected
        bench.apply(step);
        hmi &w = *bench.window;
        QCOMPARE(w.voltDialMode, voltMode);
        QCOMPARE(w.voltKnob->value(), volts);
        QCOMPARE(w.ampereDialMode, ampereMode);
        QCOMPARE(w.ampereKnob->value(), ampereValue);
        // The small display beside the knob follows it even without a supply, while the two large
        // displays checked next stay at 0.
        QCOMPARE(w.lcdVoltKnob->value(), volts);
        QCOMPARE(w.ui.lcdVoltage->value(), 0.0);
        QCOMPARE(w.ui.lcdCurrent->value(), 0.0);
        QVERIFY(!QApplication::activeModalWidget());
        QTest::qWait(30);
        QVERIFY(bench.supply.received().isEmpty());
    }

    // With a supply: what each turn, range change and preset sends. Every
    // command in the list is a final value; the supply ends at the knob's value.
    void toTheSupply_data()
    {
        // The setup steps run first and their traffic is discarded. The knob column is in the unit
        // of the range and the shown column in volts or amperes, so 50 mA in 0-100mA appears as
        // 50.0 and 0.05.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("knob");
        QTest::addColumn<double>("shown");

        // Expects the same command and query two times in a row. With a preset that also changes
        // the range, both commands must already carry the final value, with no clamped value from
        // the range change in between.
        const auto twice = [](const QString &command, const QString &query) {
            return QStringList{command, query, command, query};
        };
        QTest::newRow("turn to 3.3 V in 0-5V") << QStringList{"Button_LowVolt"} << "V=3.3"
                                               << QStringList{"VSET1:03.30", "VSET1?"} << int(LowVolt) << 3.3 << 3.3;
        QTest::newRow("0-5V clamps 20 V to 5 V") << QStringList{"Button_HighVolt", "V=20"} << "Button_LowVolt"
                                                 << QStringList{"VSET1:05.00", "VSET1?"} << int(LowVolt) << 5.0 << 5.0;
        // The knob announces its unchanged value under the new scale; the supply gets that value.
        QTest::newRow("0-30V keeps 3.3 V") << QStringList{"Button_LowVolt", "V=3.3"} << "Button_HighVolt"
                                           << QStringList{"VSET1:03.30", "VSET1?"} << int(HighVolt) << 3.3 << 3.3;
        QTest::newRow("3,3V from 20 V") << QStringList{"Button_HighVolt", "V=20"} << "Button_3V"
                                        << twice("VSET1:03.30", "VSET1?") << int(LowVolt) << 3.3 << 3.3;
        // Clamping 20 V to the 0-5V range already gives 5 V, and this row expects a single pair
        // instead of two.
        QTest::newRow("5V from 20 V") << QStringList{"Button_HighVolt", "V=20"} << "Button_5V"
                                      << QStringList{"VSET1:05.00", "VSET1?"} << int(LowVolt) << 5.0 << 5.0;
        QTest::newRow("12V from 0-5V") << QStringList{"Button_LowVolt", "V=2"} << "Button_12V"
                                       << twice("VSET1:12.00", "VSET1?") << int(MidVolt) << 12.0 << 12.0;
        QTest::newRow("15V from 0-12V") << QStringList{"V=12"} << "Button_15V" << twice("VSET1:15.00", "VSET1?")
                                        << int(HighVolt) << 15.0 << 15.0;
        QTest::newRow("24V") << QStringList{} << "Button_24V" << twice("VSET1:24.00", "VSET1?") << int(HighVolt) << 24.0
                             << 24.0;

        QTest::newRow("turn to 50 mA in 0-100mA")
            << QStringList{"Button_LowAmpere"} << "A=50" << QStringList{"ISET1:0.050", "ISET1?"} << int(LowAmpere)
            << 50.0 << 0.05;
        // 0.3 A is 300 on the milliampere scale, beyond its end, so the knob stops at 100 and the
        // supply gets 0.100 A.
        QTest::newRow("0-100mA caps 0.3 A at 100 mA")
            << QStringList{"A=0.3"} << "Button_LowAmpere" << QStringList{"ISET1:0.100", "ISET1?"} << int(LowAmpere)
            << 100.0 << 0.1;
        // The number on the knob changes from 50 to 0.05, but the current stays the same and the
        // command says 0.050 A. A command with 50 or a clamped 1 A would mean the unit was changed
        // in the wrong order.
        QTest::newRow("0-1A from 50 mA") << QStringList{"Button_LowAmpere", "A=50"} << "Button_MidAmpere"
                                         << QStringList{"ISET1:0.050", "ISET1?"} << int(MidAmpere) << 0.05 << 0.05;
        QTest::newRow("0-1A clamps 2.5 A") << QStringList{"Button_HighAmpere", "A=2.5"} << "Button_MidAmpere"
                                           << QStringList{"ISET1:1.000", "ISET1?"} << int(MidAmpere) << 1.0 << 1.0;
        QTest::newRow("0-5A from 100 mA") << QStringList{"Button_LowAmpere", "A=100"} << "Button_HighAmpere"
                                          << QStringList{"ISET1:0.100", "ISET1?"} << int(HighAmpere) << 0.1 << 0.1;
        // Choosing the range that is already active must send nothing and leave the knob at 0.4.
        QTest::newRow("0-1A in 0-1A") << QStringList{"A=0.4"} << "Button_MidAmpere" << QStringList{} << int(MidAmpere)
                                      << 0.4 << 0.4;
        QTest::newRow("10mA") << QStringList{"A=0.7"} << "Button_10mA" << twice("ISET1:0.010", "ISET1?")
                              << int(LowAmpere) << 10.0 << 0.01;
        QTest::newRow("100mA from 0.05 A") << QStringList{"A=0.05"} << "Button_100mA" << twice("ISET1:0.100", "ISET1?")
                                           << int(LowAmpere) << 100.0 << 0.1;
        QTest::newRow("500mA from 50 mA") << QStringList{"Button_LowAmpere", "A=50"} << "Button_500mA"
                                          << twice("ISET1:0.500", "ISET1?") << int(MidAmpere) << 0.5 << 0.5;
        QTest::newRow("500mA from 2.5 A") << QStringList{"Button_HighAmpere", "A=2.5"} << "Button_500mA"
                                          << twice("ISET1:0.500", "ISET1?") << int(MidAmpere) << 0.5 << 0.5;
        QTest::newRow("2A from 50 mA") << QStringList{"Button_LowAmpere", "A=50"} << "Button_2A"
                                       << twice("ISET1:2.000", "ISET1?") << int(HighAmpere) << 2.0 << 2.0;
    }

    void toTheSupply()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, step);
        QFETCH(QStringList, sent);
        QFETCH(int, mode);
        QFETCH(double, knob);
        QFETCH(double, shown);
        Bench bench;
        QVERIFY(bench.connect());
        for (const QString &s : setup)
            bench.apply(s);
        // Removes the traffic from connecting and from the setup, so that the comparison sees only
        // what the step under test sends.
        bench.supply.emulator.clearTranscript();

        bench.apply(step);
        QCOMPARE(bench.supply.commands(), sent);

        hmi &w = *bench.window;
        const bool voltage = sent.isEmpty() ? step.contains("Volt") : sent.first().startsWith("V");
        const SupplyState supply = bench.supply.emulator.state();
        if (voltage) {
            QCOMPARE(w.voltDialMode, mode);
            QVERIFY(qAbs(w.voltKnob->value() - knob) < 1e-9);
            QVERIFY(qAbs(supply.setVoltage - knob) < 1e-9);
            QVERIFY(qAbs(w.ui.lcdVoltage->value() - shown) < 1e-9);
            if (!sent.isEmpty())
                QVERIFY2(lcdShows(w.ui.lcdVoltage, voltDisplayText(shown)), qPrintable(voltDisplayText(shown)));
        } else {
            QCOMPARE(w.ampereDialMode, mode);
            QVERIFY(qAbs(w.ampereKnob->value() - knob) < 1e-9);
            // Compared with the shown value and not with the knob, because the supply works in
            // amperes while the knob may stand at 50 for 0.05 A.
            QVERIFY(qAbs(supply.setCurrent - shown) < 1e-9);
            QVERIFY(qAbs(w.ui.lcdCurrent->value() - shown) < 1e-9);
            // A preset shows its formatted text; a turn shows the number as the display writes it.
            if (step.endsWith("mA") || step == "Button_2A")
                QVERIFY2(lcdShows(w.ui.lcdCurrent, ampereDisplayText(shown)), qPrintable(ampereDisplayText(shown)));
            else if (!sent.isEmpty())
                QVERIFY(lcdShows(w.ui.lcdCurrent, shown));
            // The unit label must match the scale after the step, also where a preset changed the
            // range on its own.
            QCOMPARE(w.ui.label_Ampere->text(), mode == LowAmpere ? QStringLiteral("mA") : QStringLiteral("A"));
        }
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(KnobsTest)
#include "tst_knobs.moc"
