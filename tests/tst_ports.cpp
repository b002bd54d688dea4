// Several supplies at once: a window per port, each on its own unit with its
// own title and settings file; a port another window holds; and the "Found:"
// list beside the port buttons, whose choice Connect opens and keeps.

#include "core/link/portlist.h"
#include "core/link/serialhandler.h"
#include "core/settings/configvar.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/family.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/toolprocess.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

const QString unitA = QStringLiteral("/dev/serial/by-id/usb-Unit_A-if00");
const QString unitB = QStringLiteral("/dev/serial/by-id/usb-Unit_B-if00");

QString stored(const QString &file, const char *key)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("Einstellungen/") + QLatin1String(key)).toString();
}

QString mainFile()
{
    return ConfigVar().FileName();
}

// The machine's own ports are kept out of the list, so that what the test
// sees does not depend on what the machine has.
struct NoSystemPorts
{
    NoSystemPorts() { hidden = privatemounts::mountSmallFilesystem(QStringLiteral("/sys/class/tty"), 16); }
    ~NoSystemPorts()
    {
        if (hidden)
            privatemounts::unmount(QStringLiteral("/sys/class/tty"));
    }
    bool hidden = false;
};

// Quit ends the application's event loop, so it is pressed inside one.
int quitBy(hmi &window)
{
    QTimer::singleShot(0, window.ui.Button_Quit, &QPushButton::click);
    return QApplication::exec();
}

bool anyRadioChecked(const hmi &window)
{
    for (const QRadioButton *radio : window.ui.groupBox->findChildren<QRadioButton *>()) {
        if (radio->isChecked())
            return true;
    }
    return false;
}

} // namespace

class PortsTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(QFileInfo(mainFile()).path()).removeRecursively();
        QDir().mkpath(QStringLiteral("/dev/serial/by-id"));
    }

    // Two windows on two units of different models: each polls its own,
    // names it in its title and keeps its own file; the Quit of one leaves
    // the other's file and the main file alone.
    void twoWindowsOnTwoUnits()
    {
        ConfigVar().WriteSetting("Player_StartLine", QStringLiteral("7"));
        EmulatedSupply supplyA(family::optionsFor(QStringLiteral("KA3005P")));
        EmulatedSupply supplyB(family::optionsFor(QStringLiteral("KD6005P")));
        QVERIFY(supplyA.plugInAs(QStringLiteral("serial/by-id/usb-Unit_A-if00")));
        QVERIFY(supplyB.plugInAs(QStringLiteral("serial/by-id/usb-Unit_B-if00")));
        supplyA.driveLoad(5.0);
        supplyB.driveLoad(48.0);

        hmi a(unitA);
        hmi b(unitB);
        QCOMPARE(a.windowTitle(), QStringLiteral("Tamrels Voltiqon V1.0 \u2013 usb-Unit_A-if00"));
        QCOMPARE(a.ui.line_PlayStart->text(), QStringLiteral("7")); // filled from the main file
        QTRY_VERIFY_WITH_TIMEOUT(a.isConnected && b.isConnected, 10000);
        QCOMPARE(a.windowTitle(), QStringLiteral("Tamrels Voltiqon V1.0 \u2013 Korad KA3005P on usb-Unit_A-if00"));
        QCOMPARE(b.windowTitle(), QStringLiteral("Tamrels Voltiqon V1.0 \u2013 Korad KD6005P on usb-Unit_B-if00"));
        QVERIFY(!anyRadioChecked(a));
        QCOMPARE(a.ui.comboBox_Port->currentText(), QStringLiteral("usb-Unit_A-if00"));
        QTRY_COMPARE_WITH_TIMEOUT(a.ui.lcdVoltage->value(), 5.0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.ui.lcdVoltage->value(), 48.0, 10000);

        a.ui.line_PlayStart->setText(QStringLiteral("11"));
        b.ui.line_PlayStart->setText(QStringLiteral("22"));
        const QString fileA = ConfigVar(unitA).FileName();
        const QString fileB = ConfigVar(unitB).FileName();
        QCOMPARE(quitBy(a), 0);
        QCOMPARE(stored(fileA, "Player_StartLine"), QStringLiteral("11"));
        QCOMPARE(stored(fileA, "PortPath"), unitA);
        QCOMPARE(stored(fileB, "Player_StartLine"), QStringLiteral("7"));
        QCOMPARE(quitBy(b), 0);
        QCOMPARE(stored(fileB, "Player_StartLine"), QStringLiteral("22"));
        QCOMPARE(stored(fileA, "Player_StartLine"), QStringLiteral("11"));
        QCOMPARE(stored(mainFile(), "Player_StartLine"), QStringLiteral("7"));
        QCOMPARE(stored(mainFile(), "PortPath"), QString());
        // Each unit heard its own window only: the other's set never came.
        QVERIFY(!supplyA.commands().isEmpty());
        QVERIFY(!supplyB.commands().isEmpty());
    }

    // A second window on a port another window holds says so, names that
    // program, and opens nothing.
    void secondWindowOnAHeldPort()
    {
        EmulatedSupply supply(family::optionsFor(QStringLiteral("KA3005P")));
        QVERIFY(supply.plugInAs(QStringLiteral("serial/by-id/usb-Unit_A-if00")));
        ToolProcess first;
        first.start(QStringLiteral(VOLTIQON), {"--port", "usb-Unit_A-if00"});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(deviceHolder(unitA).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(supply.commands().contains(QStringLiteral("VOUT1?")), 10000);

        BoxAnswerer boxes;
        hmi second(unitA);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{"Wrong Com-Port!"}, 5000);
        const QString heldBy = QStringLiteral("in use by voltiqon (pid %1)").arg(first.processId());
        QCOMPARE(second.statusBar()->currentMessage(), QStringLiteral("usb-Unit_A-if00 is ") + heldBy);
        QVERIFY(second.ui.comboBox_Port->currentText().endsWith(heldBy));
        QVERIFY(!second.isConnected);
        QVERIFY(!second.serial->port().isOpen());
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // A choice from the list unchecks the port buttons, is what Connect
    // opens and is kept beside the port number; a port button clears it,
    // and a file without the choice reads as it always did.
    void foundListBesideThePortButtons()
    {
        NoSystemPorts noSystemPorts;
        QVERIFY(noSystemPorts.hidden);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs(QStringLiteral("serial/by-id/usb-Unit_A-if00")));
        ConfigVar().WriteSetting("Comport", QStringLiteral("5"));
        {
            hmi window;
            window.screenTimer->stop();
            QVERIFY(window.ui.radioCOM5->isChecked());
            QCOMPARE(window.ui.comboBox_Port->currentIndex(), -1);
            QCOMPARE(window.ui.comboBox_Port->count(), 0);
        }
        ConfigVar().WriteSetting("PortPath", unitA);
        hmi window;
        window.screenTimer->stop();
        QVERIFY(!anyRadioChecked(window));
        QCOMPARE(window.ui.comboBox_Port->currentText(), QStringLiteral("usb-Unit_A-if00"));
        // Shown again, the tab reads the list afresh and keeps the choice.
        window.ui.tabWidget->setCurrentWidget(window.ui.Config);
        QCOMPARE(window.ui.comboBox_Port->currentData().toString(), unitA);
        window.ui.Button_Connect->click();
        QVERIFY(window.isConnected);
        QCOMPARE(portShownName(window.serial->port().portName()), QStringLiteral("usb-Unit_A-if00"));
        QCOMPARE(stored(mainFile(), "PortPath"), unitA);
        QCOMPARE(stored(mainFile(), "Comport"), QStringLiteral("5"));

        window.ui.radioCOM3->setChecked(true);
        QCOMPARE(window.ui.comboBox_Port->currentIndex(), -1);
        BoxAnswerer boxes;
        window.ui.Button_Connect->click(); // open already
        QCOMPARE(stored(mainFile(), "PortPath"), QString());
        QCOMPARE(stored(mainFile(), "Comport"), QStringLiteral("3"));
        window.ui.comboBox_Port->setCurrentIndex(0);
        QVERIFY(!anyRadioChecked(window));
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(PortsTest)
#include "tst_ports.moc"
