// The main window form: every widget with its class, parent, geometry, text and
// font, the creation order, and the window it builds.

#include "shell/ui/mainwindow.h"
#include "support/teststand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Selects which size and weight widget() expects. Plain means the running application's default,
// F1 and F4 are bold at 12 and 36 points, and F2 and F3 are normal weight at 12 and 10 points. A
// new kind needs its own case in that switch, or its rows would pass with size and weight
// unchecked.
enum FontKind { Plain, F1, F2, F3, F4 };

// One row of expectations about a single widget. widget() checks all the fields, while
// creationOrderIsFocusOrder() uses just the name and the position of the row, so rows must stay in
// creation order even though widget() would pass in another order.
struct FormWidget
{
    // Object name, used to find the widget, to label its data row and to match it in the focus
    // chain. It must be unique in the window, because findChild() returns only the first match.
    const char *name;
    // Exact class name from the meta object. A widget replaced by a subclass with its own Q_OBJECT
    // fails here, even where a cast to the base class would succeed.
    const char *className;
    // Object name of the direct parent, not of some ancestor. Tab pages have
    // qt_tabwidget_stackedwidget here, because QTabWidget puts its pages into an internal
    // QStackedWidget of that name.
    const char *parent;
    // Position and size relative to the parent, as QWidget::geometry() reports it for a child.
    // Label_Volt at 150, 250 is therefore measured from the corner of groupBox_8, not from the
    // window.
    QRect geometry; // null for the central widget and the tab pages
    // What shownText() returns for the widget: a button or label text, a group title or a tab
    // title. It is empty for classes that function does not read, such as combo boxes, line edits
    // and LCDs, so an empty string there says nothing about their content.
    const char *text;
    FontKind font;
};

// The whole form in creation order.
const FormWidget formWidgets[] = {
    {"centralWidget", "QWidget", "MainWindow", {}, "", Plain},
    {"tabWidget", "QTabWidget", "centralWidget", {10, 90, 731, 481}, "", Plain},
    {"tab_4", "QWidget", "qt_tabwidget_stackedwidget", {}, "Main", Plain},
    {"groupBox_6", "QGroupBox", "tab_4", {10, 20, 341, 421}, "Volt", Plain},
    {"groupBox_8", "QGroupBox", "groupBox_6", {10, 10, 321, 321}, "", Plain},
    {"Button_LowVolt", "QPushButton", "groupBox_8", {10, 290, 82, 23}, "0-5V", Plain},
    {"Button_MidVolt", "QPushButton", "groupBox_8", {120, 290, 82, 23}, "0-12V", Plain},
    {"Button_HighVolt", "QPushButton", "groupBox_8", {230, 290, 82, 23}, "0-30V", Plain},
    {"label_Volt", "QLabel", "groupBox_8", {150, 250, 21, 31}, "V", F1},
    {"groupBox_10", "QGroupBox", "groupBox_6", {10, 320, 321, 91}, "", Plain},
    {"Button_3V", "QPushButton", "groupBox_10", {10, 30, 51, 51}, "3,3V", Plain},
    {"Button_5V", "QPushButton", "groupBox_10", {73, 30, 51, 51}, "5V", Plain},
    {"Button_12V", "QPushButton", "groupBox_10", {136, 30, 51, 51}, "12V", Plain},
    {"Button_15V", "QPushButton", "groupBox_10", {199, 30, 51, 51}, "15V", Plain},
    {"Button_24V", "QPushButton", "groupBox_10", {262, 30, 51, 51}, "24V", Plain},
    {"groupBox_7", "QGroupBox", "tab_4", {370, 20, 341, 421}, "Ampere", Plain},
    {"groupBox_9", "QGroupBox", "groupBox_7", {10, 10, 321, 321}, "", Plain},
    {"Button_LowAmpere", "QPushButton", "groupBox_9", {10, 290, 82, 23}, "0-100mA", Plain},
    {"Button_MidAmpere", "QPushButton", "groupBox_9", {120, 290, 82, 23}, "0-1A", Plain},
    {"Button_HighAmpere", "QPushButton", "groupBox_9", {230, 290, 82, 23}, "0-5A", Plain},
    {"label_Ampere", "QLabel", "groupBox_9", {150, 250, 31, 31}, "mA", F1},
    {"groupBox_11", "QGroupBox", "groupBox_7", {10, 320, 321, 91}, "", Plain},
    {"Button_10mA", "QPushButton", "groupBox_11", {10, 30, 51, 51}, "10mA", Plain},
    {"Button_50mA", "QPushButton", "groupBox_11", {73, 30, 51, 51}, "50mA", Plain},
    {"Button_100mA", "QPushButton", "groupBox_11", {136, 30, 51, 51}, "100mA", Plain},
    {"Button_500mA", "QPushButton", "groupBox_11", {199, 30, 51, 51}, "500mA", Plain},
    {"Button_2A", "QPushButton", "groupBox_11", {262, 30, 51, 51}, "2A", Plain},
    {"tab_2", "QWidget", "qt_tabwidget_stackedwidget", {}, "VoltPlayer", Plain},
    {"tableView_Voltage", "QTableView", "tab_2", {550, 20, 131, 411}, "", Plain},
    {"groupBox_3", "QGroupBox", "tab_2", {30, 20, 231, 171}, "Player", Plain},
    {"label", "QLabel", "groupBox_3", {20, 30, 81, 21}, "StartLine:", F2},
    {"label_2", "QLabel", "groupBox_3", {20, 60, 71, 21}, "EndLine:", F2},
    {"label_3", "QLabel", "groupBox_3", {20, 90, 71, 16}, "Time:", F2},
    {"Button_VoltPlayRun", "QPushButton", "groupBox_3", {20, 130, 51, 23}, "Run", Plain},
    {"lcdPlayCounter", "QLCDNumber", "groupBox_3", {90, 130, 51, 23}, "", Plain},
    {"Button_VoltPlayStop", "QPushButton", "groupBox_3", {160, 130, 51, 23}, "Stop", Plain},
    {"line_PlayStart", "QLineEdit", "groupBox_3", {110, 30, 71, 20}, "", Plain},
    {"line_PlayStop", "QLineEdit", "groupBox_3", {110, 60, 71, 20}, "", Plain},
    {"comboBox_PlayTime", "QComboBox", "groupBox_3", {110, 90, 74, 22}, "", Plain},
    {"groupBox_4", "QGroupBox", "tab_2", {300, 20, 191, 171}, "Saver", Plain},
    {"Button_VoltSaver", "QPushButton", "groupBox_4", {20, 20, 75, 23}, "SaveData", Plain},
    {"Button_VoltReader", "QPushButton", "groupBox_4", {20, 50, 75, 23}, "ReadData", Plain},
    {"groupBox_5", "QGroupBox", "tab_2", {30, 220, 461, 211}, "Functionfiller", Plain},
    {"label_4", "QLabel", "groupBox_5", {20, 30, 91, 21}, "MinVoltage:", F2},
    {"label_5", "QLabel", "groupBox_5", {20, 70, 101, 21}, "MaxVoltage:", F2},
    {"label_6", "QLabel", "groupBox_5", {20, 120, 91, 21}, "StartLine:", F2},
    {"label_7", "QLabel", "groupBox_5", {20, 160, 91, 21}, "EndLine:", F2},
    {"lineFuncMinVolt", "QLineEdit", "groupBox_5", {130, 30, 71, 20}, "", Plain},
    {"lineFuncMaxVolt", "QLineEdit", "groupBox_5", {130, 70, 71, 20}, "", Plain},
    {"lineFuncStart", "QLineEdit", "groupBox_5", {130, 120, 71, 20}, "", Plain},
    {"lineFuncEnd", "QLineEdit", "groupBox_5", {130, 160, 71, 20}, "", Plain},
    {"Button_FillSin", "QPushButton", "groupBox_5", {264, 30, 81, 23}, "Sin-Fill", Plain},
    {"Button_FillUpRamp", "QPushButton", "groupBox_5", {264, 70, 81, 23}, "Up-Ramp", Plain},
    {"Button_FillDownRamp", "QPushButton", "groupBox_5", {264, 110, 81, 23}, "Down-Ramp", Plain},
    {"Button_FillSetMin", "QPushButton", "groupBox_5", {364, 30, 81, 23}, "SetToMin", Plain},
    {"Button_FillSetMax", "QPushButton", "groupBox_5", {364, 70, 81, 23}, "SetToMax", Plain},
    {"Button_FillClearAll", "QPushButton", "groupBox_5", {364, 110, 81, 23}, "ClearAll", Plain},
    {"tab", "QWidget", "qt_tabwidget_stackedwidget", {}, "CurrRead", Plain},
    {"Button_Draw", "QPushButton", "tab", {50, 400, 75, 23}, "Start", Plain},
    {"groupBox_2", "QGroupBox", "tab", {50, 30, 591, 331}, "CurrentReader", Plain},
    {"lcdCounter", "QLCDNumber", "groupBox_2", {520, 30, 64, 23}, "", Plain},
    {"comboBox_currenttime", "QComboBox", "tab", {360, 400, 74, 22}, "", Plain},
    {"Button_Save", "QPushButton", "tab", {570, 400, 75, 23}, "Save CSV", Plain},
    {"comboBox_maxCurrent", "QComboBox", "tab", {360, 370, 74, 22}, "", Plain},
    {"label_8", "QLabel", "tab", {260, 370, 91, 21}, "Max-Current:", F3},
    {"label_9", "QLabel", "tab", {260, 400, 81, 21}, "Sampletime:", F3},
    {"tab_3", "QWidget", "qt_tabwidget_stackedwidget", {}, "Test", Plain},
    {"Button_ID", "QPushButton", "tab_3", {30, 70, 81, 23}, "ID_Test", Plain},
    {"Button_Voltage", "QPushButton", "tab_3", {30, 120, 81, 23}, "SetVoltage", Plain},
    {"lineVoltage", "QLineEdit", "tab_3", {140, 120, 101, 20}, "", Plain},
    {"Button_Current", "QPushButton", "tab_3", {30, 160, 81, 23}, "SetCurrent", Plain},
    {"lineCurrent", "QLineEdit", "tab_3", {140, 160, 101, 20}, "", Plain},
    {"Button_GetVoltage", "QPushButton", "tab_3", {340, 120, 75, 23}, "GetVoltage", Plain},
    {"Button_GetCurrent", "QPushButton", "tab_3", {340, 160, 75, 23}, "GetCurrent", Plain},
    {"lineReadVoltage", "QLineEdit", "tab_3", {440, 120, 71, 20}, "", Plain},
    {"lineReadCurrent", "QLineEdit", "tab_3", {440, 160, 71, 20}, "", Plain},
    {"lineId", "QLineEdit", "tab_3", {140, 70, 161, 20}, "", Plain},
    {"Button_Status", "QPushButton", "tab_3", {340, 70, 75, 23}, "Status", Plain},
    {"lineStatus", "QLineEdit", "tab_3", {440, 70, 251, 20}, "", Plain},
    {"Button_OutOn", "QPushButton", "tab_3", {30, 230, 81, 23}, "Output:On", Plain},
    {"Button_OutOff", "QPushButton", "tab_3", {30, 270, 81, 23}, "OutPut:Off", Plain},
    {"groupBox_Functions", "QGroupBox", "tab_3", {200, 220, 501, 211}, "Supply functions", Plain},
    {"checkBox_OVP", "QCheckBox", "groupBox_Functions", {20, 30, 101, 21}, "OVP", Plain},
    {"checkBox_OCP", "QCheckBox", "groupBox_Functions", {20, 60, 101, 21}, "OCP", Plain},
    {"checkBox_Beep", "QCheckBox", "groupBox_Functions", {20, 90, 101, 21}, "Beep", Plain},
    {"Button_M1", "QPushButton", "groupBox_Functions", {150, 30, 61, 23}, "M1", Plain},
    {"Button_M2", "QPushButton", "groupBox_Functions", {216, 30, 61, 23}, "M2", Plain},
    {"Button_M3", "QPushButton", "groupBox_Functions", {282, 30, 61, 23}, "M3", Plain},
    {"Button_M4", "QPushButton", "groupBox_Functions", {348, 30, 61, 23}, "M4", Plain},
    {"Button_M5", "QPushButton", "groupBox_Functions", {414, 30, 61, 23}, "M5", Plain},
    {"Button_SaveM1", "QPushButton", "groupBox_Functions", {150, 70, 61, 23}, "Save M1", Plain},
    {"Button_SaveM2", "QPushButton", "groupBox_Functions", {216, 70, 61, 23}, "Save M2", Plain},
    {"Button_SaveM3", "QPushButton", "groupBox_Functions", {282, 70, 61, 23}, "Save M3", Plain},
    {"Button_SaveM4", "QPushButton", "groupBox_Functions", {348, 70, 61, 23}, "Save M4", Plain},
    {"Button_SaveM5", "QPushButton", "groupBox_Functions", {414, 70, 61, 23}, "Save M5", Plain},
    {"Config", "QWidget", "qt_tabwidget_stackedwidget", {}, "Config", Plain},
    {"groupBox", "QGroupBox", "Config", {50, 30, 201, 211}, "/dev/", Plain},
    {"radioCOM1", "QRadioButton", "groupBox", {20, 30, 71, 18}, "korad", Plain},
    {"radioCOM2", "QRadioButton", "groupBox", {20, 50, 71, 18}, "COM2", Plain},
    {"radioCOM3", "QRadioButton", "groupBox", {20, 70, 71, 18}, "COM3", Plain},
    {"radioCOM4", "QRadioButton", "groupBox", {20, 90, 71, 18}, "COM4", Plain},
    {"radioCOM5", "QRadioButton", "groupBox", {20, 110, 61, 18}, "COM5", Plain},
    {"radioCOM6", "QRadioButton", "groupBox", {20, 130, 61, 18}, "COM6", Plain},
    {"radioCOM7", "QRadioButton", "groupBox", {20, 150, 71, 18}, "COM7", Plain},
    {"radioCOM8", "QRadioButton", "groupBox", {20, 170, 71, 18}, "COM8", Plain},
    {"radioCOM9", "QRadioButton", "groupBox", {100, 30, 61, 18}, "COM9", Plain},
    {"radioCOM10", "QRadioButton", "groupBox", {100, 50, 71, 18}, "COM10", Plain},
    {"radioCOM11", "QRadioButton", "groupBox", {100, 70, 71, 18}, "COM11", Plain},
    {"radioCOM12", "QRadioButton", "groupBox", {100, 90, 71, 18}, "COM12", Plain},
    {"radioCOM13", "QRadioButton", "groupBox", {100, 110, 71, 18}, "COM13", Plain},
    {"radioCOM14", "QRadioButton", "groupBox", {100, 130, 71, 18}, "COM14", Plain},
    {"radioCOM15", "QRadioButton", "groupBox", {100, 150, 71, 18}, "COM15", Plain},
    {"radioCOM16", "QRadioButton", "groupBox", {100, 170, 71, 18}, "COM16", Plain},
    {"label_Model", "QLabel", "Config", {300, 30, 411, 20}, "", Plain},
    {"groupBox_Remote", "QGroupBox", "Config", {300, 70, 411, 171}, "Remote", Plain},
    {"checkBox_RemoteServe", "QCheckBox", "groupBox_Remote", {20, 30, 181, 20}, "Serve SCPI on TCP port", Plain},
    {"spinBox_RemotePort", "QSpinBox", "groupBox_Remote", {210, 28, 71, 22}, "", Plain},
    {"checkBox_RemoteAnyAddress", "QCheckBox", "groupBox_Remote", {20, 60, 241, 20}, "Accept other machines", Plain},
    {"label_RemoteClients", "QLabel", "groupBox_Remote", {20, 90, 381, 20}, "No remote client", Plain},
    {"label_RemoteSocket", "QLabel", "groupBox_Remote", {20, 120, 381, 40}, "", Plain},
    {"groupBox_Web", "QGroupBox", "Config", {300, 260, 411, 151}, "Web page", Plain},
    {"checkBox_WebServe", "QCheckBox", "groupBox_Web", {20, 30, 201, 20}, "Serve a web page on port", Plain},
    {"spinBox_WebPort", "QSpinBox", "groupBox_Web", {230, 28, 71, 22}, "", Plain},
    {"checkBox_WebWatchOnly", "QCheckBox", "groupBox_Web", {20, 60, 261, 20}, "Other machines may only watch", Plain},
    {"label_WebViewers", "QLabel", "groupBox_Web", {20, 90, 381, 20}, "No viewer", Plain},
    {"label_WebAddress", "QLabel", "groupBox_Web", {20, 120, 381, 20}, "", Plain},
    {"label_Found", "QLabel", "Config", {50, 262, 41, 20}, "Found:", Plain},
    {"comboBox_Port", "QComboBox", "Config", {95, 260, 156, 22}, "", Plain},
    {"tab_Logger", "QWidget", "qt_tabwidget_stackedwidget", {}, "Logger", Plain},
    {"Button_LogStart", "QPushButton", "tab_Logger", {20, 370, 75, 23}, "Start", Plain},
    {"Button_LogStop", "QPushButton", "tab_Logger", {110, 370, 75, 23}, "Stop", Plain},
    {"label_LogPeriod", "QLabel", "tab_Logger", {200, 372, 61, 20}, "Period:", Plain},
    {"comboBox_LogPeriod", "QComboBox", "tab_Logger", {270, 370, 91, 22}, "", Plain},
    {"label_LogStatus", "QLabel", "tab_Logger", {380, 354, 331, 54}, "", Plain},
    {"label_LogCharge", "QLabel", "tab_Logger", {20, 412, 51, 20}, "Charge:", Plain},
    {"label_LogChargeValue", "QLabel", "tab_Logger", {75, 410, 111, 20}, "", Plain},
    {"label_LogEnergy", "QLabel", "tab_Logger", {200, 412, 51, 20}, "Energy:", Plain},
    {"label_LogEnergyValue", "QLabel", "tab_Logger", {255, 410, 111, 20}, "", Plain},
    {"Button_LogStopWhen", "QPushButton", "tab_Logger", {380, 410, 111, 23}, "Stop when...", Plain},
    {"Button_Quit", "QPushButton", "centralWidget", {690, 20, 51, 23}, "Quit", Plain},
    {"Button_Connect", "QPushButton", "centralWidget", {40, 20, 75, 23}, "Connect", Plain},
    {"lcdVoltage", "QLCDNumber", "centralWidget", {300, 10, 171, 71}, "", Plain},
    {"lcdCurrent", "QLCDNumber", "centralWidget", {490, 10, 181, 71}, "", Plain},
    {"checkBox_Output", "QCheckBox", "centralWidget", {40, 60, 81, 21}, "Output", F2},
    {"Button_OnOff", "QPushButton", "centralWidget", {170, 15, 121, 61}, "OFF", F4},
};

// Gives the one text a row is compared with, whichever property holds it. The casts run from the
// button, label and group box classes to the tab lookup, and a widget that fits none of them gives
// an empty string.
QString shownText(QWidget *widget, QTabWidget *tabs)
{
    // QAbstractButton is the common base of push buttons, check boxes and radio buttons, so one
    // cast covers all three.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    // A group box calls its caption a title and has no text() of its own, hence the separate
    // branch.
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return group->title();
    // A tab title belongs to the QTabWidget and not to the page, so it has to be looked up by
    // index. indexOf() gives -1 for a widget that is not a page, and index 0 is a real page, which
    // is why the test below is >= 0.
    const int page = tabs->indexOf(widget);
    return page >= 0 ? tabs->tabText(page) : QString();
}

} // namespace

// Builds the bare form on a plain QMainWindow, without the application's own window class, so the
// checks see what setupUi() alone produces. The table drives widget() and the focus order check,
// and the other tests cover window properties and behaviour that do not fit into a row.
class FormTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and before each data row. A checked radio button
    // or a resized window in one test therefore cannot influence the next one.
    void init()
    {
        // Replacing the window deletes the previous one together with its child widgets. From here
        // until setupUi() returns, the pointers in ui still refer to those deleted widgets, so
        // nothing may use them between these two lines.
        window.reset(new QMainWindow);
        ui.setupUi(window.get());
    }

    // Makes one data row per table entry, so a wrong widget fails alone and the rest are still
    // checked. QtTest calls this before init() has run for the rows, so it may read the static
    // table but not the window.
    void widget_data()
    {
        // Only the index travels through the data table. The row itself is read back from
        // formWidgets, which spares a column and a metatype for each field.
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(formWidgets)); ++i)
            QTest::newRow(formWidgets[i].name) << i;
    }

    // Compares one widget with its row. Each QVERIFY or QCOMPARE returns from the function when it
    // fails, so a row reports its first difference and later checks can rely on the earlier ones.
    void widget()
    {
        QFETCH(int, index);
        const FormWidget &expected = formWidgets[index];
        // The search is recursive, so the widget is found at any depth. Whether it sits in the
        // right place is settled by the parent check below.
        auto *widget = window->findChild<QWidget *>(QString::fromLatin1(expected.name));
        // Has to come before the comparisons, since they all dereference the pointer.
        QVERIFY(widget);
        QCOMPARE(widget->metaObject()->className(), expected.className);
        QCOMPARE(widget->parentWidget()->objectName(), QString::fromLatin1(expected.parent));
        // Rows written with {} hold a null QRect, with width and height 0, and skip the check. The
        // main window and the tab widget size those widgets themselves, so the form fixes no
        // rectangle for them.
        if (!expected.geometry.isNull())
            QCOMPARE(widget->geometry(), expected.geometry);
        QCOMPARE(shownText(widget, ui.tabWidget), QString::fromLatin1(expected.text));

        // font() is the resolved font, including what the widget inherits from its parents. A font
        // set on a group box would therefore show up as a failure in the Plain rows of its
        // children.
        const QFont font = widget->font();
        // The default is read at run time rather than written down, because it differs between
        // platforms and desktop settings.
        const QFont plain = QApplication::font();
        switch (expected.font) {
        case Plain:
            QCOMPARE(font.pointSize(), plain.pointSize());
            QCOMPARE(font.weight(), plain.weight());
            break;
        case F1:
            QCOMPARE(font.pointSize(), 12);
            // Qt 5 counts weights from 0 to 99, with 75 for bold and 50 for normal. The literal
            // fits that scale only.
            QCOMPARE(font.weight(), 75);
            break;
        case F2:
            QCOMPARE(font.pointSize(), 12);
            QCOMPARE(font.weight(), int(QFont::Normal));
            break;
        case F3:
            QCOMPARE(font.pointSize(), 10);
            QCOMPARE(font.weight(), int(QFont::Normal));
            break;
        case F4:
            QCOMPARE(font.pointSize(), 36);
            QCOMPARE(font.weight(), 75);
            break;
        }
        // Stands after the switch so that it holds for all font kinds: the form may change size
        // and weight but must keep the application's family.
        QCOMPARE(font.family(), plain.family());
    }

    // The form sets no tab order, so the focus chain is the creation order.
    void creationOrderIsFocusOrder()
    {
        // Names in table order serve twice, first as the filter for the walk and then as the
        // expected result.
        QStringList formNames;
        for (const FormWidget &w : formWidgets)
            formNames << QString::fromLatin1(w.name);

        QStringList chain;
        // The focus chain is a ring through the widgets of the window, including labels and others
        // that do not accept focus. Starting after the window and stopping on return to it visits
        // each member once.
        for (QWidget *w = window->nextInFocusChain(); w != window.get(); w = w->nextInFocusChain()) {
            // Qt adds helpers of its own to the ring, such as the tab bar, the stacked widget and
            // the line edit inside a spin box. They are not in the table, so they are left out
            // here.
            if (formNames.contains(w->objectName()))
                chain << w->objectName();
        }
        // Comparing whole lists catches a wrong order as well as a widget that is missing from the
        // chain. A widget added to the form but not to the table is filtered out above and goes
        // unnoticed here.
        QCOMPARE(chain, formNames);
    }

    void windowAfterSetup()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->size(), QSize(752, 580));
        QCOMPARE(window->windowTitle(), QStringLiteral("MainWindow"));
        QCOMPARE(window->centralWidget(), ui.centralWidget);
        // The form has to open on its first page, tab_4, whichever page was being edited when it
        // was last saved.
        QCOMPARE(ui.tabWidget->currentIndex(), 0);
        // Pages in tab order, which does not follow from their names: tab_2 comes before tab, and
        // tab_3 after it. The titles are checked through the table.
        const QStringList pages = {"tab_4", "tab_2", "tab", "tab_3", "Config", "tab_Logger"};
        // Checked before the loop, so that widget(i) is not null for any index used there and an
        // extra page at the end is noticed too.
        QCOMPARE(ui.tabWidget->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(ui.tabWidget->widget(i)->objectName(), pages.at(i));
        // Five digits is what a QLCDNumber has by default, so these four lines fail as soon as the
        // form sets another count for one of them.
        QCOMPARE(ui.lcdVoltage->digitCount(), 5);
        QCOMPARE(ui.lcdCurrent->digitCount(), 5);
        QCOMPARE(ui.lcdCounter->digitCount(), 5);
        QCOMPARE(ui.lcdPlayCounter->digitCount(), 5);
    }

    // Covers the state at start, with no radio button chosen, and then the exclusivity Qt gives to
    // radio buttons with the same parent.
    void noPortCheckedAndChoicesExcludeEachOther()
    {
        const auto radios = ui.groupBox->findChildren<QRadioButton *>();
        // Guards the loop below, which would pass without checking anything if the list were
        // empty.
        QCOMPARE(radios.size(), 16);
        for (QRadioButton *radio : radios)
            QVERIFY2(!radio->isChecked(), qPrintable(radio->objectName()));
        ui.radioCOM1->setChecked(true);
        // Checking the twelfth button must release the first. This works without a QButtonGroup
        // only while both are children of the same group box.
        ui.radioCOM12->setChecked(true);
        QVERIFY(!ui.radioCOM1->isChecked());
        QVERIFY(ui.radioCOM12->isChecked());
    }

    // The widgets have fixed rectangles and no layout, so a new window size must leave them where
    // they are.
    void resizingMovesNothing()
    {
        window->resize(1200, 900);
        QCOMPARE(ui.tabWidget->geometry(), QRect(10, 90, 731, 481));
        QCOMPARE(ui.Button_Quit->geometry(), QRect(690, 20, 51, 23));
        // Much smaller than the form: the tab widget ends at x 741 and y 571, well outside 300 by
        // 200, and must still keep its rectangle instead of being squeezed.
        window->resize(300, 200);
        QCOMPARE(ui.tabWidget->geometry(), QRect(10, 90, 731, 481));
    }

private:
    // Owns the window and, through Qt's parent relation, the widgets setupUi() creates in it.
    std::unique_ptr<QMainWindow> window;
    // Holds plain pointers into the current window, filled again by each init().
    Ui::MainWindow ui;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below, after the class.
VOLTIQON_TEST_MAIN(FormTest)
#include "tst_form.moc"
