// The Test tab's command buttons and the two output switches: what each sends,
// what it shows with a healthy, a silent and a misbehaving supply, its error
// boxes, and the live poll's gate around every exchange.

#include "core/link/serialhandler.h"
#include "core/text/displaytext.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The field a button reads its value from, and the one it shows its result in.
QString inputOf(const QString &button)
{
    // The comparison is with the button's object name, the same string that exchange() later hands
    // to findChild, so a renamed widget has to be renamed here too.
    if (button == "Button_Voltage")
        return QStringLiteral("lineVoltage");
    if (button == "Button_Current")
        return QStringLiteral("lineCurrent");
    // Empty means that the button takes no typed value; callers test for it before they look up a
    // field.
    return QString();
}

// The two set buttons and the output buttons have no result field and end at the empty string,
// which exchange() turns into a null pointer and skips.
QString outputOf(const QString &button)
{
    if (button == "Button_ID")
        return QStringLiteral("lineId");
    if (button == "Button_GetVoltage")
        return QStringLiteral("lineReadVoltage");
    if (button == "Button_GetCurrent")
        return QStringLiteral("lineReadCurrent");
    if (button == "Button_Status")
        return QStringLiteral("lineStatus");
    return QString();
}

// Turns the supply name of a data row into emulator options. A name that matches no branch, such
// as "healthy", leaves the fast options as they are, so a misspelt name would quietly test a
// healthy supply.
EmulatorOptions optionsFor(const QString &supply)
{
    EmulatorOptions options = EmulatedSupply::fastOptions();
    if (supply == "silent")
        options.silent = true;
    else if (supply == "garbage")
        options.garbageReplies = true;
    else if (supply == "stray byte")
        options.strayByteBeforeReply = true;
    else if (supply == "read-back off")
        options.voltageReadBackOffset = options.currentReadBackOffset = 0.05;
    else if (supply == "negative")
        options.voltageReadingOffset = options.currentReadingOffset = -1.0;
    else if (supply == "short identity")
        options.shortIdentity = true;
    return options;
}

// These are object names for findChild. notConnected() makes one row of each, so a new control
// that talks to the supply belongs here to have its refusal tested.
const QStringList allControls
    = {"Button_ID",     "Button_Voltage", "Button_Current", "Button_GetVoltage", "Button_GetCurrent",
       "Button_Status", "Button_OutOn",   "Button_OutOff",  "Button_OnOff",      "checkBox_Output"};

} // namespace

// Qt Test calls each private slot as a test and runs it once per row of the slot with the same
// name and "_data". Every test body builds its own WindowBench, so no window or emulator state
// passes from one row to the next. The inherited initTestCase runs first and installs the handler
// that makes an unexpected Qt warning fail the test.
class CommandPanelTest : public teststand::Case
{
    Q_OBJECT

private slots:

    // Before a connect every control says so and sends nothing; the check box
    // still toggles its mark.
    void notConnected_data()
    {
        // QFETCH finds a column by this name and needs exactly this type.
        QTest::addColumn<QString>("control");
        for (const QString &control : allControls)
            QTest::newRow(qPrintable(control)) << control;
    }

    void notConnected()
    {
        // The row is fetched before anything is built, and bench.connect() is left out on purpose:
        // only the port gets opened below.
        QFETCH(QString, control);
        WindowBench bench;
        hmi &w = *bench.window;
        // Plugging in has to come first, or OpenPort(1) would have no supply to open. With a
        // working port, silence on the wire shows that the window itself held the command back.
        QVERIFY(bench.supply.plugInAs());
        QVERIFY(w.serial->OpenPort(1)); // the port is open, but nobody connected
        // Both values are ones that exchange() sees accepted, so a set button has no reason to
        // refuse them and the box can only be about the connection.
        w.ui.lineVoltage->setText(QStringLiteral("12"));
        w.ui.lineCurrent->setText(QStringLiteral("0.5"));

        // click() runs the slot before it returns, so whatever answers the box must already exist.
        BoxAnswerer boxes;
        // QAbstractButton is the common base of the push buttons and the check box, so one lookup
        // serves every row. click() does nothing on a disabled button, so the box also shows that
        // the controls stay enabled before a connect.
        w.findChild<QAbstractButton *>(control)->click();
        // A failed QCOMPARE leaves the test function, which keeps first() below from being called
        // on an empty list.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("No connected device!"));
        QCOMPARE(boxes.boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boxes.boxes.first().parent, &w);
        // Gives bytes that were sent by mistake time to arrive; checked at once, the transcript
        // could still be empty for the wrong reason.
        QTest::qWait(30);
        QVERIFY(bench.supply.received().isEmpty());
        QVERIFY(!w.screenUpdateAllowed());
        QVERIFY(!w.outputOn);
        QCOMPARE(w.ui.Button_OnOff->text(), QStringLiteral("ON"));
        // A check box flips its own mark on a click before any slot has a say, so it is checked in
        // its own row and unchecked in the others.
        QCOMPARE(w.ui.checkBox_Output->isChecked(), control == "checkBox_Output");
    }

    // One exchange per button, against supplies that answer well, not at all,
    // or wrongly. The supply drives 10 ohm at the set voltage and limit.
    void exchange_data()
    {
        // The values of a row are streamed in the order of these columns. "supply" goes through
        // optionsFor(), setVolts and setAmps through driveLoad() before the click, and "typed"
        // into the button's input field if it has one.
        QTest::addColumn<QString>("supply");
        QTest::addColumn<double>("setVolts");
        QTest::addColumn<double>("setAmps");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        // The complete list of commands expected after the connect, in order; an extra command
        // fails the row as a missing one does.
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("boxes");

        // Serves both as "no command sent" and as "no error box".
        const QStringList none;
        const QString kept = QStringLiteral("old"); // the result field keeps its text

        QTest::newRow("identity") << "healthy" << 0.0 << 0.0 << "Button_ID"
                                  << "" << QStringList{"*IDN?"} << "KORAD KA3005P V5.5 SN:00000001" << none;
        // A voltage goes out with two digits on each side of the point, so 12 becomes 12.00 and
        // 3.3 becomes 03.30. The query that follows reads the value back to confirm it.
        QTest::newRow("set 12 V") << "healthy" << 0.0 << 0.0 << "Button_Voltage"
                                  << "12" << QStringList{"VSET1:12.00", "VSET1?"} << "" << none;
        QTest::newRow("set 3.3 V") << "healthy" << 0.0 << 0.0 << "Button_Voltage"
                                   << "3.3" << QStringList{"VSET1:03.30", "VSET1?"} << "" << none;
        // The refusal comes before the wire: no command is expected, and exchange() then checks
        // that the set values did not move.
        QTest::newRow("set 31 V") << "healthy" << 0.0 << 0.0 << "Button_Voltage"
                                  << "31" << none << "" << QStringList{"Can not set voltage!"};
        // A current has one digit before the point and three after it, so 0.5 becomes 0.500.
        QTest::newRow("set 0.5 A") << "healthy" << 0.0 << 0.0 << "Button_Current"
                                   << "0.5" << QStringList{"ISET1:0.500", "ISET1?"} << "" << none;
        QTest::newRow("set 6 A") << "healthy" << 0.0 << 0.0 << "Button_Current"
                                 << "6" << none << "" << QStringList{"Can not set current!"};
        // The reading is padded to five characters: 3.30 gets a leading blank, while 12.50 in the
        // next row already fills the width.
        QTest::newRow("read 3.3 V") << "healthy" << 3.3 << 5.0 << "Button_GetVoltage"
                                    << "" << QStringList{"VOUT1?"} << " 3.30" << none;
        QTest::newRow("read 12.5 V") << "healthy" << 12.5 << 5.0 << "Button_GetVoltage"
                                     << "" << QStringList{"VOUT1?"} << "12.50" << none;
        // 5 V across the 10 ohm load gives 0.5 A, below the limit of 1 A, so the supply holds its
        // voltage and the reading is 0.500.
        QTest::newRow("read 0.5 A") << "healthy" << 5.0 << 1.0 << "Button_GetCurrent"
                                    << "" << QStringList{"IOUT1?"} << "0.500" << none;
        // 3.3 V across 10 ohm draws 0.33 A, far below the limit of 5 A, which is why the mode
        // shown is CV.
        QTest::newRow("status 0x51") << "healthy" << 3.3 << 5.0 << "Button_Status"
                                     << "" << QStringList{"STATUS?"} << "Beep:on Output:on Mode:CV" << none;
        // The empty "shown" is not compared here, as the output buttons have no result field;
        // exchange() checks the switches instead.
        QTest::newRow("output on") << "healthy" << 0.0 << 0.0 << "Button_OutOn"
                                   << "" << QStringList{"OUT1", "STATUS?"} << "" << none;
        QTest::newRow("output off") << "healthy" << 3.3 << 5.0 << "Button_OutOff"
                                    << "" << QStringList{"OUT0", "STATUS?"} << "" << none;

        // For the identity and the status a missing answer is told in the result field itself,
        // without a box.
        QTest::newRow("silent identity") << "silent" << 0.0 << 0.0 << "Button_ID"
                                         << "" << QStringList{"*IDN?"} << "Error" << none;
        // With no answer to the read-back the set is not repeated, unlike in the garbage rows
        // below: one set, one query, then the box.
        QTest::newRow("silent set voltage")
            << "silent" << 0.0 << 0.0 << "Button_Voltage"
            << "12" << QStringList{"VSET1:12.00", "VSET1?"} << "" << QStringList{"Can not set voltage!"};
        QTest::newRow("silent set current")
            << "silent" << 0.0 << 0.0 << "Button_Current"
            << "0.5" << QStringList{"ISET1:0.500", "ISET1?"} << "" << QStringList{"Can not set current!"};
        // No reading is said, never shown as 0.
        QTest::newRow("silent read voltage")
            << "silent" << 3.3 << 5.0 << "Button_GetVoltage"
            << "" << QStringList{"VOUT1?"} << kept << QStringList{"Can not read voltage!"};
        QTest::newRow("silent read current")
            << "silent" << 3.3 << 5.0 << "Button_GetCurrent"
            << "" << QStringList{"IOUT1?"} << kept << QStringList{"Can not read current!"};
        QTest::newRow("silent status") << "silent" << 3.3 << 5.0 << "Button_Status"
                                       << "" << QStringList{"STATUS?"} << "Error" << none;
        // No status comes back, yet no box is expected, and exchange() still wants the switches to
        // show on: the supply has carried out OUT1 although it said nothing.
        QTest::newRow("silent output on") << "silent" << 0.0 << 0.0 << "Button_OutOn"
                                          << "" << QStringList{"OUT1", "STATUS?"} << "" << none;

        // A supply that answers, but not with the value, gets the set once more.
        QTest::newRow("garbage set voltage") << "garbage" << 0.0 << 0.0 << "Button_Voltage"
                                             << "12" << QStringList{"VSET1:12.00", "VSET1?", "VSET1:12.00", "VSET1?"}
                                             << "" << QStringList{"Can not set voltage!"};
        QTest::newRow("garbage read voltage")
            << "garbage" << 3.3 << 5.0 << "Button_GetVoltage"
            << "" << QStringList{"VOUT1?"} << kept << QStringList{"Can not read voltage!"};
        QTest::newRow("garbage status") << "garbage" << 0.0 << 0.0 << "Button_Status"
                                        << "" << QStringList{"STATUS?"} << "Beep:off Output:off Mode:CV" << none;
        // One byte too many in front of the reply spoils the whole reading, so the field keeps its
        // text rather than show a wrong number.
        QTest::newRow("stray byte read current")
            << "stray byte" << 3.3 << 5.0 << "Button_GetCurrent"
            << "" << QStringList{"IOUT1?"} << kept << QStringList{"Can not read current!"};
        // The offset of 0.05 turns a set 12.00 into a read-back of 12.05. That counts as not set,
        // so the pair of commands goes out twice before the box appears.
        QTest::newRow("read-back off voltage") << "read-back off" << 0.0 << 0.0 << "Button_Voltage"
                                               << "12" << QStringList{"VSET1:12.00", "VSET1?", "VSET1:12.00", "VSET1?"}
                                               << "" << QStringList{"Can not set voltage!"};
        // Here 0.500 is read back as 0.550, with the same single repeat.
        QTest::newRow("read-back off current") << "read-back off" << 0.0 << 0.0 << "Button_Current"
                                               << "0.5" << QStringList{"ISET1:0.500", "ISET1?", "ISET1:0.500", "ISET1?"}
                                               << "" << QStringList{"Can not set current!"};
        // With 0 V set and an offset of -1.0 the supply reports -1 V, which is treated as no
        // reading instead of being shown.
        QTest::newRow("negative voltage")
            << "negative" << 0.0 << 0.0 << "Button_GetVoltage"
            << "" << QStringList{"VOUT1?"} << kept << QStringList{"Can not read voltage!"};
        QTest::newRow("negative current")
            << "negative" << 0.0 << 0.0 << "Button_GetCurrent"
            << "" << QStringList{"IOUT1?"} << kept << QStringList{"Can not read current!"};
        // What a user may type; only finite numbers up to the rating reach the
        // wire. Anything else is refused as a value out of range is, and the
        // supply keeps its set values.
        const QList<QPair<QString, QString>> typed = {{"empty", ""},
                                                      {"decimal comma", "12,5"},
                                                      {"letters", "abc"},
                                                      {"nan", "nan"},
                                                      {"inf", "inf"},
                                                      {"-inf", "-inf"},
                                                      {"1e999", "1e999"},
                                                      {"5000 digits", QString(5000, '9')},
                                                      {"one half sign", QStringLiteral("\u00bd")}};
        // The supply starts at 7 V and 1 A rather than at zero, so that a refused value which
        // slipped through as 0 would show up in the final state. 1e999 and the 5000 nines lie
        // beyond the range of a double, which ends near 1.8e308.
        for (const auto &[name, text] : typed) {
            QTest::newRow(qPrintable("typed voltage " + name)) << "healthy" << 7.0 << 1.0 << "Button_Voltage" << text
                                                               << none << "" << QStringList{"Can not set voltage!"};
            QTest::newRow(qPrintable("typed current " + name)) << "healthy" << 7.0 << 1.0 << "Button_Current" << text
                                                               << none << "" << QStringList{"Can not set current!"};
        }
        // Minus zero compares equal to zero, so it passes a check for values below 0 and has to go
        // out without its sign. The start at 7 V makes the change to 0 visible.
        QTest::newRow("typed voltage -0") << "healthy" << 7.0 << 0.0 << "Button_Voltage"
                                          << "-0" << QStringList{"VSET1:00.00", "VSET1?"} << "" << none;
        QTest::newRow("typed current -0") << "healthy" << 0.0 << 1.0 << "Button_Current"
                                          << "-0" << QStringList{"ISET1:0.000", "ISET1?"} << "" << none;
        // 1e308 still fits a double and is finite, so only the comparison with the rating can stop
        // it.
        QTest::newRow("typed voltage 1e308") << "healthy" << 0.0 << 0.0 << "Button_Voltage"
                                             << "1e308" << none << "" << QStringList{"Can not set voltage!"};
        QTest::newRow("typed current 1e308") << "healthy" << 0.0 << 0.0 << "Button_Current"
                                             << "1e308" << none << "" << QStringList{"Can not set current!"};
        // Below 0 is refused as above the rating is: nothing reaches the wire.
        for (const QString &text : {QStringLiteral("-5"), QStringLiteral("-0.001"), QStringLiteral("-1e300")}) {
            // -0.001 is the telling case: rounded to two decimals it would look like zero, so the
            // sign has to be judged on the typed value and not on the formatted one.
            QTest::newRow(qPrintable("typed voltage " + text)) << "healthy" << 7.0 << 0.0 << "Button_Voltage" << text
                                                               << none << "" << QStringList{"Can not set voltage!"};
            QTest::newRow(qPrintable("typed current " + text)) << "healthy" << 0.0 << 1.0 << "Button_Current" << text
                                                               << none << "" << QStringList{"Can not set current!"};
        }
        // A shorter identity is shown just as it came and is no error.
        QTest::newRow("short identity") << "short identity" << 0.0 << 0.0 << "Button_ID"
                                        << "" << QStringList{"*IDN?"} << "KORADKA3005PV2.0" << none;
    }

    // Runs one row: connect, put the supply into its starting state, fill the fields, click once,
    // then compare the boxes, the commands, the field, the gate and the emulator's state in turn.
    void exchange()
    {
        QFETCH(QString, supply);
        QFETCH(double, setVolts);
        QFETCH(double, setAmps);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QFETCH(QString, shown);
        QFETCH(QStringList, boxes);
        WindowBench bench(optionsFor(supply));
        hmi &w = *bench.window;
        // connect() clears the transcript at its end, so everything found there later comes from
        // the click.
        QVERIFY(bench.connect());
        // Has to come before the click: the readings depend on it, and the rows with a refused
        // value compare the final state with these same numbers.
        bench.supply.driveLoad(setVolts, setAmps);

        if (!inputOf(button).isEmpty())
            w.findChild<QLineEdit *>(inputOf(button))->setText(typed);
        // Null for a button without a result field; the checks on the field are then skipped.
        auto *result = outputOf(button).isEmpty() ? nullptr : w.findChild<QLineEdit *>(outputOf(button));
        // The same text as "kept" in the data. It tells a field that was left alone from one that
        // was emptied or written anew.
        if (result)
            result->setText(QStringLiteral("old"));

        // The lambda looks at the poll's gate during the box, and its answer is kept in the box's
        // probe. Looking after the click would be too late, as the gate is open again by then.
        BoxAnswerer answerer(0, [&] { return w.screenUpdateAllowed(); });
        w.findChild<QPushButton *>(button)->click();
        // Compares the whole list, so a row without expected boxes also fails on a surplus one.
        QCOMPARE(answerer.texts(), boxes);
        for (const BoxAnswerer::Box &box : answerer.boxes) {
            QCOMPARE(box.title, QStringLiteral("Error"));
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QVERIFY2(!box.probe, "the poll's gate is closed while the box is open");
        }
        // Leaves time for a surplus command to reach the emulator before the transcript is
        // compared.
        QTest::qWait(20);
        QCOMPARE(bench.supply.commands(), sent);
        QCOMPARE(bench.supply.received().isEmpty(), sent.isEmpty());
        if (result)
            QCOMPARE(result->text(), shown);
        // Holds for every row: whether the exchange worked, failed or was refused, the gate must
        // be open afterwards, or the live poll would stop for good.
        QVERIFY(w.screenUpdateAllowed());

        // The emulator's own state shows what the supply really did, independent of what the
        // window claims.
        const SupplyState after = bench.supply.emulator.state();
        if (button == "Button_OutOn" || button == "Button_OutOff") {
            QCOMPARE(w.outputOn, button == "Button_OutOn");
            QCOMPARE(after.outputOn, button == "Button_OutOn");
            // The on/off button shows the switch as well, on while it may be live.
            QCOMPARE(w.ui.Button_OnOff->text(),
                     button == "Button_OutOn" ? QStringLiteral("OFF") : QStringLiteral("ON"));
            QCOMPARE(w.ui.checkBox_Output->isChecked(), button == "Button_OutOn");
        }
        // value(0) gives an empty string for an empty list, so refused rows pass by. mid(6) cuts
        // off "VSET1:", which leaves 03.30 and so 3.3. The check also covers rows that end in a
        // box: the supply took the value even though the read-back did not confirm it.
        if (sent.value(0).startsWith("VSET1:"))
            QCOMPARE(after.setVoltage, sent.value(0).mid(6).toDouble());
        // Nothing sent means nothing changed: after a refused "abc" the supply still stands at 7 V
        // and 1 A.
        if (sent.isEmpty()) {
            QCOMPARE(after.setVoltage, setVolts);
            QCOMPARE(after.setCurrent, setAmps);
        }
    }

    // While an error box is open the poll pauses; once it is closed the poll
    // runs again.
    void pollPausedDuringBox_data()
    {
        QTest::addColumn<QString>("supply");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // The two set rows raise their box with a value above the rating, which even a healthy
        // supply cannot prevent.
        QTest::newRow("set voltage") << "healthy"
                                     << "Button_Voltage"
                                     << "31"
                                     << "Can not set voltage!";
        QTest::newRow("set current") << "healthy"
                                     << "Button_Current"
                                     << "6"
                                     << "Can not set current!";
        // A read button shows a box only when the reading fails, so these rows need the supply
        // that reports negative values.
        QTest::newRow("read voltage") << "negative"
                                      << "Button_GetVoltage"
                                      << ""
                                      << "Can not read voltage!";
        QTest::newRow("read current") << "negative"
                                      << "Button_GetCurrent"
                                      << ""
                                      << "Can not read current!";
    }

    void pollPausedDuringBox()
    {
        QFETCH(QString, supply);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        WindowBench bench(optionsFor(supply));
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        // Keeps the first reading of the poll from choosing a range, which has no part in this
        // test.
        w.autoRangePending = false;
        if (!inputOf(button).isEmpty())
            w.findChild<QLineEdit *>(inputOf(button))->setText(typed);
        // The bench stops this timer when it is built, so the poll has to be started by hand.
        w.screenTimer->start();
        // Waits until the poll has been seen at work; without that, the quiet during the box would
        // prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(bench.supply.commands().contains("IOUT1?"), 2000);

        bool blinkedDuringBox = false;
        // Taken before the click, as the reference for a blink during the box.
        const bool blinkBefore = w.ledBlink;
        BoxAnswerer answerer(1200, [&] {
            // Written from inside the box's probe, because after the click the poll may run again
            // and change ledBlink rightfully.
            blinkedDuringBox = w.ledBlink != blinkBefore;
            // A poll asks for both; the button at most for one of them.
            const QStringList sent = bench.supply.commands();
            return sent.contains("VOUT1?") && sent.contains("IOUT1?");
        });
        // Drops the commands of earlier polls, which would otherwise make the probe report a poll.
        // No events are processed between this line and the click, so no new poll can slip in.
        bench.supply.emulator.clearTranscript();
        w.findChild<QPushButton *>(button)->click();
        QCOMPARE(answerer.texts(), QStringList{text});
        // first() is valid here, since the comparison above has already ensured exactly one box.
        QVERIFY2(!answerer.boxes.first().probe, "no poll while the box is open");
        QVERIFY(!blinkedDuringBox);
        QVERIFY(w.screenUpdateAllowed());
        QTRY_VERIFY_WITH_TIMEOUT(bench.supply.commands().contains("VOUT1?"), 1000);
    }

    // A Test tab command during a recording leaves the poll's gate closed, as
    // the recording closed it: no poll comes between its samples.
    void commandDuringRecordingKeepsPollAway()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.autoRangePending = false;
        w.ui.comboBox_currenttime->setCurrentIndex(7); // 10 s: no sample comes during the test
        // Called directly as the slot it is; it starts the recording and thereby closes the gate.
        w.Button_Draw();
        // Started only once the gate is closed, so that the very first tick already meets it. With
        // the timer running, the absence of polls is the work of the gate.
        w.screenTimer->start();
        // Drops whatever the start of the recording sent, so the list below holds the four clicks
        // alone.
        bench.supply.emulator.clearTranscript();

        for (const char *button : {"Button_Status", "Button_ID", "Button_GetVoltage", "Button_OutOn"})
            w.findChild<QPushButton *>(QLatin1String(button))->click();
        // In exchange() the same buttons leave the gate open. Here they must leave it closed, so a
        // command has to restore the state it found and not simply open the gate.
        QVERIFY(!w.screenUpdateAllowed());
        // Long enough for the running poll timer to fire at least once.
        QTest::qWait(1200);
        // Four clicks give five commands, since the output button also asks for the status. The
        // one VOUT1? belongs to Button_GetVoltage; a poll would add another and an IOUT1?.
        QCOMPARE(bench.supply.commands(), (QStringList{"STATUS?", "*IDN?", "VOUT1?", "OUT1", "STATUS?"}));
        w.currentTimer->stop();
    }

    // The on/off button's caption names what its next click does, as the
    // supply's status says after each switch.
    void onOffButton()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        QPushButton *button = w.ui.Button_OnOff;
        // A palette keeps a separate colour for each group, so a colour set for one alone would
        // vanish once the window lost focus or the button was disabled. The background fill is
        // part of the check as well.
        const auto colourIs = [button](const QColor &colour) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                if (button->palette().color(group, QPalette::Button) != colour)
                    return false;
            }
            return button->autoFillBackground();
        };
        // Cyan goes with the caption "ON" and an output that is off, red with "OFF" and an output
        // that is on.
        QVERIFY(colourIs(Qt::cyan));

        button->click();
        QCOMPARE(bench.supply.commands(), (QStringList{"OUT1", "STATUS?"}));
        QCOMPARE(button->text(), QStringLiteral("OFF"));
        QVERIFY(colourIs(Qt::red));
        QVERIFY(w.outputOn);
        QVERIFY(w.ui.checkBox_Output->isChecked());
        QVERIFY(w.screenUpdateAllowed());
        QVERIFY(bench.supply.emulator.state().outputOn);

        button->click();
        // The transcript is not cleared between the clicks, so the list grows: the first two
        // entries are from the first click.
        QCOMPARE(bench.supply.commands(), (QStringList{"OUT1", "STATUS?", "OUT0", "STATUS?"}));
        QCOMPARE(button->text(), QStringLiteral("ON"));
        QVERIFY(colourIs(Qt::cyan));
        QVERIFY(!w.outputOn);
        QVERIFY(!w.ui.checkBox_Output->isChecked());

        // The Test tab's switch shows on both: the button reads "OFF", and
        // its next click switches the output off.
        w.ui.Button_OutOn->click();
        QCOMPARE(button->text(), QStringLiteral("OFF"));
        QVERIFY(colourIs(Qt::red));
        button->click();
        // Six commands came before this click, two from each of three switches, so the list now
        // has eight and mid(6) leaves the last two.
        QCOMPARE(bench.supply.commands().mid(bench.supply.commands().size() - 2), (QStringList{"OUT0", "STATUS?"}));
        QCOMPARE(button->text(), QStringLiteral("ON"));
        QVERIFY(colourIs(Qt::cyan));
    }

    // A unit held off (its status keeps the output bit clear): the switches
    // show it off whatever was clicked.
    void outputHeldOffShownOff()
    {
        EmulatorOptions held = EmulatedSupply::fastOptions();
        // Must be set before the bench is built, as the emulator takes its options in the
        // constructor.
        held.outputStuck = true;
        WindowBench bench(held);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.ui.Button_OnOff->click();
        // The command is sent all the same; only the status that follows tells that the output
        // stayed off.
        QCOMPARE(bench.supply.commands(), (QStringList{"OUT1", "STATUS?"}));
        QCOMPARE(w.ui.Button_OnOff->text(), QStringLiteral("ON"));
        QVERIFY(!w.outputOn);
        QVERIFY(!w.ui.checkBox_Output->isChecked());
        w.ui.checkBox_Output->click();
        // The click itself has set the mark, so finding it clear shows that the window took it
        // back after the status.
        QVERIFY(!w.ui.checkBox_Output->isChecked());
        QCOMPARE(w.ui.Button_OnOff->text(), QStringLiteral("ON"));
    }

    // The check box switches the supply, and both switches show the status
    // that follows.
    void outputCheckBox()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());

        w.ui.checkBox_Output->click();
        // Exactly two commands: bringing the other switch into line with the status must not send
        // a second OUT1.
        QCOMPARE(bench.supply.commands(), (QStringList{"OUT1", "STATUS?"}));
        QVERIFY(bench.supply.emulator.state().outputOn);
        QVERIFY(w.outputOn);
        QCOMPARE(w.ui.Button_OnOff->text(), QStringLiteral("OFF"));
        w.ui.checkBox_Output->click();
        QCOMPARE(bench.supply.commands(), (QStringList{"OUT1", "STATUS?", "OUT0", "STATUS?"}));
        QVERIFY(!bench.supply.emulator.state().outputOn);

        // Checked after both switches, as each one closes the gate for its exchange and has to
        // open it again.
        QVERIFY(w.screenUpdateAllowed());
        QVERIFY(!w.outputOn);
        QCOMPARE(w.ui.Button_OnOff->text(), QStringLiteral("ON"));
    }
};

// The class is declared in a source file, so its generated meta-object code is included right
// below; without it the slots could not be found by name and the class would not link.
VOLTIQON_SUPPLY_TEST_MAIN(CommandPanelTest)
#include "tst_commandpanel.moc"
