// The window against every member of the family: the model and its dialect
// found on Connect and shown on the Config tab, the ratings on the knobs, the
// Test tab and the player; the poll. And the supply's own functions on the
// Test tab: protections, beeper, memories.

#include "core/link/commandtext.h"
#include "core/link/serialhandler.h"
#include "core/link/unitmodels.h"
#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
#include "sequences/stopconditionsdialog.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/family.h"
#include "support/lcdpicture.h"
#include "support/messageboxes.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <qwt_knob.h>
#include <qwt_scale_div.h>

#include <tuple>

class FamilyTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void unit_data() { family::addRows(); }

    void unit()
    {
        QFETCH(QString, model);
        QFETCH(QString, shown);
        QFETCH(bool, lineDialect);
        QFETCH(double, volts);
        QFETCH(double, amps);
        WindowBench bench(family::optionsFor(model));
        hmi &w = *bench.window;
        QCOMPARE(w.ui.label_Model->text(), QString());
        QCOMPARE(w.ui.Button_HighVolt->text(), QStringLiteral("0-30V"));
        QVERIFY(bench.connect());
        QCOMPARE(w.ui.label_Model->text(), shown);
        QCOMPARE(w.serial->LineDialect(), lineDialect);
        QCOMPARE(w.ui.Button_HighVolt->text(), topVoltRangeText(volts));
        QCOMPARE(w.ui.Button_HighAmpere->text(), topAmpereRangeText(amps));

        // The poll.
        bench.supply.driveLoad(5.0, 1.0);
        w.autoRangePending = false;
        w.UpdateScreen();
        QVERIFY(lcdShows(w.ui.lcdVoltage, QStringLiteral("5.00")));
        QVERIFY(lcdShows(w.ui.lcdCurrent, QStringLiteral("0.500")));

        // The knobs' top ranges.
        w.ui.Button_HighVolt->click();
        QCOMPARE(w.voltKnob->scaleDiv().upperBound(), volts);
        w.ui.Button_HighAmpere->click();
        QCOMPARE(w.ampereKnob->scaleDiv().upperBound(), amps);

        // The Test tab: up to the rating sent and confirmed, above it nothing sent.
        bench.supply.emulator.clearTranscript();
        BoxAnswerer boxes;
        w.ui.lineVoltage->setText(QString::number(volts));
        w.ui.Button_Voltage->click();
        w.ui.lineCurrent->setText(QString::number(amps));
        w.ui.Button_Current->click();
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(bench.supply.emulator.state().setVoltage, volts);
        QCOMPARE(bench.supply.emulator.state().setCurrent, amps);
        w.ui.lineVoltage->setText(QString::number(volts + 0.01));
        w.ui.Button_Voltage->click();
        w.ui.lineCurrent->setText(QString::number(amps + 0.001));
        w.ui.Button_Current->click();
        QCOMPARE(boxes.texts(), (QStringList{"Can not set voltage!", "Can not set current!"}));
        w.ui.Button_ID->click();
        QCOMPARE(w.ui.lineId->text(), QString::fromStdString(bench.supply.emulator.options().identity));
        w.ui.Button_Status->click();
        QVERIFY(w.ui.lineStatus->text().startsWith(QLatin1String("Beep:on Output:on Mode:")));
        QCOMPARE(
            bench.supply.commands(),
            (QStringList{voltageSetCommand(volts), "VSET1?", currentSetCommand(amps), "ISET1?", "*IDN?", "STATUS?"}));

        // The player clamps to the rating.
        bench.supply.emulator.clearTranscript();
        w.voltageModel->setItem(0, 0, new QStandardItem(QStringLiteral("75")));
        w.ui.line_PlayStart->setText(QStringLiteral("1"));
        w.ui.line_PlayStop->setText(QStringLiteral("1"));
        w.VoltPlayRun();
        w.PlayVoltage();
        QCOMPARE(bench.supply.commands(), (QStringList{voltageSetCommand(volts), "VSET1?"}));
    }

    // A Connect whose identity fails leaves the link speaking to an unknown
    // unit held to the lowest ratings of the family, and the Config tab and
    // the knobs' top ranges say so, not what the unit of the Connect before
    // was.
    void failedIdentityAfterAnotherUnit()
    {
        WindowBench bench(family::optionsFor(QStringLiteral("72-2550")));
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.ui.Button_HighVolt->click();
        w.ui.Button_HighAmpere->click();
        QCOMPARE(w.ui.Button_HighVolt->text(), QStringLiteral("0-60V"));
        QCOMPARE(w.ui.Button_HighAmpere->text(), QStringLiteral("0-3A"));

        bench.supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.serial->port().isOpen(), 2000);
        EmulatorOptions silent = bench.supply.emulator.options();
        silent.silent = true;
        bench.supply.emulator.setOptions(silent);
        QVERIFY(bench.supply.emulator.plugIn());
        bench.supply.emulator.clearTranscript();
        BoxAnswerer boxes;
        w.ui.Button_Connect->click();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(w.isConnected && !w.serial->Identified());

        QCOMPARE(w.ui.label_Model->text(), QStringLiteral("Unknown unit: held to 30 V, 3 A"));
        QCOMPARE(w.ui.Button_HighVolt->text(), QStringLiteral("0-30V"));
        QCOMPARE(w.ui.Button_HighAmpere->text(), QStringLiteral("0-3A"));
        QCOMPARE(w.voltKnob->scaleDiv().upperBound(), 30.0);
        QCOMPARE(w.ampereKnob->scaleDiv().upperBound(), 3.0);
        QTest::qWait(20);
        for (const QString &command : bench.supply.commands())
            QCOMPARE(command, QStringLiteral("*IDN?")); // the new scales sent nothing
    }

    // Until a unit has told its identity, what may be set is the lowest
    // ratings of the family, 30 V and 3 A, as the link sends no more: the
    // knobs' top ranges, their captions, the Config tab and the stop
    // conditions' dialog hold to it, and a value above it reaches neither the
    // supply nor the large display but is said in the status line.
    void unidentifiedUnitIsHeldToTheCautiousCap()
    {
        EmulatorOptions silent = family::optionsFor(QStringLiteral("KA3005P"));
        silent.silent = true;
        WindowBench bench(silent);
        hmi &w = *bench.window;
        QCOMPARE(w.ui.Button_HighAmpere->text(), QStringLiteral("0-3A")); // before any Connect
        QVERIFY(bench.connect());
        QVERIFY(!w.serial->Identified());
        QCOMPARE(w.ui.label_Model->text(), QStringLiteral("Unknown unit: held to 30 V, 3 A"));
        QCOMPARE(w.ui.Button_HighVolt->text(), QStringLiteral("0-30V"));
        QCOMPARE(w.ui.Button_HighAmpere->text(), QStringLiteral("0-3A"));

        w.ui.Button_HighAmpere->click();
        QCOMPARE(w.ampereKnob->scaleDiv().upperBound(), 3.0);
        w.ampereKnob->setValue(4.0); // as far as the knob turns
        QCOMPARE(w.ampereKnob->value(), 3.0);
        QCOMPARE(bench.supply.emulator.state().setCurrent, 3.0);

        bench.supply.emulator.clearTranscript();
        const double shownBefore = w.ui.lcdCurrent->value();
        w.Dial_AmpereChanged(4.0);
        QTest::qWait(20);
        QCOMPARE(bench.supply.received(), QByteArray());
        QCOMPARE(w.ui.lcdCurrent->value(), shownBefore);
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Not sent: 4.000 A; 0 to 3 A may be set now"));
        w.ui.Button_2A->click(); // a value that may be set: sent, and the word on the last one goes
        QCOMPARE(bench.supply.emulator.state().setCurrent, 2.0);
        QCOMPARE(w.statusBar()->currentMessage(), QString());

        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = w.findChild<StopConditionsDialog *>();
            opened = dialog != nullptr;
            if (!dialog)
                return;
            dialog->currentBelow->setChecked(true);
            dialog->currentBelowValue->setText(QStringLiteral("3.5"));
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog->problem->text(), QStringLiteral("Current below: not a number from 0 to 3 (A)"));
            dialog->currentBelowValue->setText(QStringLiteral("3"));
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!dialog->isVisible());
        });
        w.ui.Button_LogStopWhen->click();
        QVERIFY(opened);
        QVERIFY(w.logStops.currentBelow.on);
        QCOMPARE(w.logStops.currentBelow.value, 3.0);
    }

    // A unit the family table does not know is shown held to the cautious
    // cap, and held to it: its top range, its recall. The rating its user
    // stated in the settings for that very identity is shown beside the model
    // and holds instead.
    void unlistedUnit_data()
    {
        QTest::addColumn<QString>("stated"); // the settings' value for the unit's identity, or none
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("topAmps");
        QTest::addColumn<QStringList>("recalled"); // what M1 sends
        QTest::addColumn<QString>("said");
        QTest::newRow("nobody stated it")
            << QString() << "Unknown unit (KORADKA3003PV2.0): held to 30 V, 3 A"
            << "0-3A" << QStringList()
            << "M1 not recalled: no unit of the family is identified: held to 30 V, 3 A, and no memory is recalled";
        QTest::newRow("stated in the settings")
            << "30,4"
            << "Unknown unit (KORADKA3003PV2.0): 30 V, 4 A as stated"
            << "0-4A" << QStringList{"RCL1", "VSET1?", "ISET1?", "STATUS?"} << QString();
        QTest::newRow("stated above the family's highest")
            << "30,6"
            << "Unknown unit (KORADKA3003PV2.0): held to 30 V, 3 A"
            << "0-3A" << QStringList()
            << "M1 not recalled: no unit of the family is identified: held to 30 V, 3 A, and no memory is recalled";
    }

    void unlistedUnit()
    {
        QFETCH(QString, stated);
        QFETCH(QString, shown);
        QFETCH(QString, topAmps);
        QFETCH(QStringList, recalled);
        QFETCH(QString, said);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.identity = "KORADKA3003PV2.0";
        WindowBench bench(options);
        hmi &w = *bench.window;
        const QByteArray key = QByteArray(setting::UnitRatingPrefix) + "KORADKA3003PV2.0";
        w.config->WriteSetting(key.constData(), stated);
        QVERIFY(bench.connect());
        w.config->WriteSetting(key.constData(), QString());
        QCOMPARE(w.ui.label_Model->text(), shown);
        QCOMPARE(w.ui.label_Model->toolTip(), shown);
        QCOMPARE(w.ui.Button_HighAmpere->text(), topAmps);
        bench.supply.emulator.clearTranscript();
        w.ui.Button_M1->click();
        QTRY_COMPARE(bench.supply.commands(), recalled);
        QCOMPARE(w.statusBar()->currentMessage(), said);
    }

    // A 60 V unit power-cycled behind the open port into a 30 V, 3 A one: the
    // polls that go unanswered for a second make the window show a unit held
    // to the cautious cap, and the poll that is answered again shows the new
    // model; 45 V never reaches it.
    void powerCycledIntoAnotherModel()
    {
        EmulatorOptions options = family::optionsFor(QStringLiteral("KD6005P"));
        options.powerCycleAfterCommands = 1; // the Connect's identity
        options.powerCycleSilentMs = 2500;
        options.powerCycleInto = "72-2535";
        WindowBench bench(options);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        QCOMPARE(w.ui.label_Model->text(), QStringLiteral("Korad KD6005P: 60 V, 5 A"));
        w.autoRangePending = false;
        QElapsedTimer clock;
        clock.start();
        while (w.ui.label_Model->text() != QLatin1String("Unknown unit: held to 30 V, 3 A") && clock.elapsed() < 2000) {
            w.UpdateScreen();
            QTest::qWait(100);
        }
        QCOMPARE(w.ui.label_Model->text(), QStringLiteral("Unknown unit: held to 30 V, 3 A"));
        QCOMPARE(w.ui.Button_HighVolt->text(), QStringLiteral("0-30V"));
        w.Dial_VoltChanged(45.0);
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Not sent: 45.00 V; 0 to 30 V may be set now"));
        QTRY_VERIFY_WITH_TIMEOUT((w.UpdateScreen(), w.ui.label_Model->text() == "Tenma 72-2535: 30 V, 3 A"), 5000);
        w.Dial_VoltChanged(45.0);
        for (const TranscriptEntry &entry : bench.supply.emulator.transcript())
            QVERIFY2(entry.command != "VSET1:45.00", entry.command.c_str());
    }

    // A unit that was silent at Connect and answers later is identified
    // within whichever exchange comes first; the window shows it as soon as
    // that exchange is over, before any other tick.
    void reidentificationShownAtOnce_data()
    {
        QTest::addColumn<QString>("exchange");
        QTest::newRow("preset") << "preset";
        QTest::newRow("Test tab") << "Test tab";
        QTest::newRow("play step") << "play step";
        QTest::newRow("recording sample") << "recording sample";
        QTest::newRow("poll") << "poll";
    }

    void reidentificationShownAtOnce()
    {
        QFETCH(QString, exchange);
        const EmulatorOptions answering = family::optionsFor(QStringLiteral("72-2550"));
        EmulatorOptions silent = answering;
        silent.silent = true;
        WindowBench bench(silent);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        QVERIFY(!w.serial->Identified());
        QCOMPARE(w.ui.label_Model->text(), QStringLiteral("Unknown unit: held to 30 V, 3 A"));
        w.ui.Button_HighVolt->click();
        QCOMPARE(w.voltKnob->scaleDiv().upperBound(), 30.0);
        w.autoRangePending = false;
        w.ui.comboBox_currenttime->setCurrentIndex(7); // 10 s: the test takes the sample itself
        w.ui.comboBox_PlayTime->setCurrentIndex(7);

        bench.supply.emulator.setOptions(answering);
        QTest::qWait(2100); // the link asks a unit that did not tell its identity again after 2 s
        if (exchange == QLatin1String("preset")) {
            w.ui.Button_24V->click();
        } else if (exchange == QLatin1String("Test tab")) {
            w.ui.Button_Status->click();
        } else if (exchange == QLatin1String("play step")) {
            w.VoltPlayRun();
            w.PlayVoltage();
        } else if (exchange == QLatin1String("recording sample")) {
            w.Button_Draw();
            w.DoCurrent();
        } else {
            w.UpdateScreen();
        }
        QVERIFY(w.serial->Identified());
        QCOMPARE(w.ui.label_Model->text(), QStringLiteral("Tenma 72-2550: 60 V, 3 A"));
        QCOMPARE(w.ui.Button_HighVolt->text(), QStringLiteral("0-60V"));
        QCOMPARE(w.voltKnob->scaleDiv().upperBound(), 60.0);
        w.playTimer->stop();
        w.currentTimer->stop();
    }

    // Each box switches its function, then shows what the status says; a
    // memory stores the set values, and a recall shows them on the knobs and
    // the displays without sending them back.
    void functions_data()
    {
        QTest::addColumn<bool>("lineDialect");
        QTest::newRow("classic") << false;
        QTest::newRow("line dialect") << true;
    }

    void functions()
    {
        QFETCH(bool, lineDialect);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.lineDialect = lineDialect;
        WindowBench bench(options);
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        w.autoRangePending = false;

        // Each box follows its own bit, also while the others differ from it.
        const auto boxesShow = [&w](bool overVoltage, bool overCurrent, bool beep) {
            return w.ui.checkBox_OVP->isChecked() == overVoltage && w.ui.checkBox_OCP->isChecked() == overCurrent
                && w.ui.checkBox_Beep->isChecked() == beep;
        };
        w.ui.checkBox_OVP->click();
        QVERIFY(boxesShow(true, false, true));
        w.ui.checkBox_OCP->click();
        QVERIFY(boxesShow(true, true, true));
        w.ui.checkBox_Beep->click(); // on at power-up: this switches it off
        QVERIFY(boxesShow(true, true, false));
        const SupplyState state = bench.supply.emulator.state();
        QVERIFY(state.overVoltageProtection && state.overCurrentProtection && !state.beep);
        QCOMPARE(bench.supply.commands(), (QStringList{"OVP1", "STATUS?", "OCP1", "STATUS?", "BEEP0", "STATUS?"}));
        QVERIFY(w.screenUpdateAllowed());

        // A supply that takes no command: the box shows the supply, not the click.
        EmulatorOptions deaf = options;
        deaf.minCommandGapMs = 100000;
        bench.supply.emulator.setOptions(deaf);
        w.ui.checkBox_OVP->click();
        QVERIFY(w.ui.checkBox_OVP->isChecked());
        QVERIFY(bench.supply.emulator.state().overVoltageProtection);
        bench.supply.emulator.setOptions(options);

        bench.supply.driveLoad(12.5, 1.5);
        bench.supply.emulator.clearTranscript();
        w.ui.Button_SaveM2->click();
        bench.supply.driveLoad(3.3, 0.2);
        w.ui.Button_M2->click();
        QCOMPARE(bench.supply.commands(), (QStringList{"SAV2", "STATUS?", "RCL2", "VSET1?", "ISET1?", "STATUS?"}));
        QCOMPARE(bench.supply.emulator.state().setVoltage, 12.5);
        QCOMPARE(w.voltKnob->value(), 12.5);
        QCOMPARE(w.ampereKnob->value(), 1.5);
        QCOMPARE(w.voltDialMode, int(HighVolt));
        QCOMPARE(w.ampereDialMode, int(HighAmpere));
        QVERIFY(lcdShows(w.ui.lcdVoltage, QStringLiteral("12.50")));
        QVERIFY(lcdShows(w.ui.lcdCurrent, QStringLiteral("1.500")));
    }

    // Without a connection each control says so, as the other Test tab
    // buttons do, and a box keeps its state.
    void functionsWithoutConnection()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.supply.plugInAs());
        BoxAnswerer boxes;
        for (QAbstractButton *control : QList<QAbstractButton *>{
                 w.ui.checkBox_OVP, w.ui.checkBox_OCP, w.ui.checkBox_Beep, w.ui.Button_M3, w.ui.Button_SaveM5})
            control->click();
        QCOMPARE(boxes.texts(), QStringList(QVector<QString>(5, QStringLiteral("No connected device!")).toList()));
        QVERIFY(!w.ui.checkBox_OVP->isChecked() && !w.ui.checkBox_OCP->isChecked() && !w.ui.checkBox_Beep->isChecked());
        QTest::qWait(20);
        QCOMPARE(bench.supply.received(), QByteArray());
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(FamilyTest)
#include "tst_family.moc"
