/*
 * Builds the program's main window form in code: a strip of controls on top and a tab widget with
 * its pages below. MainWindow::setupUi makes the widgets parent first, stores each pointer in the
 * public member of the same name, and then calls retranslateUi, which writes the visible texts.
 * Two helpers do the repeated work: place() makes a positioned child and page() an empty tab page.
 * Object names matter as much as pointers, because the last step of setupUi connects the window's
 * slots by them. The form holds no behaviour or live data; combo boxes, the table and several
 * labels are left empty for the code that uses them.
 */
#include "shell/ui/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

namespace {

// Creates one widget of the form with its object name and absolute geometry;
// the form uses no layout managers.
template <typename Widget>
Widget *place(QWidget *parent, const char *name, int x, int y, int width, int height)
{
    // The parent owns the new widget and deletes it with itself, so the pointers kept in
    // MainWindow must not be deleted separately or used after the window is gone. Widget can be
    // any class with a constructor that takes just a parent.
    auto *widget = new Widget(parent);
    // This name is what connectSlotsByName looks for at the end of setupUi, so it has to be unique
    // in the window and spelled as in the slot names.
    widget->setObjectName(QString::fromLatin1(name));
    // Coordinates count from the parent's top left corner, not from the window's. Button_LowVolt
    // at (10, 290) lies in groupBox_8 at (10, 10), in groupBox_6 at (10, 20), so on its page it
    // stands at (30, 320). Moving a box therefore moves its contents too.
    widget->setGeometry(QRect(x, y, width, height));
    return widget;
}

// Tab pages are made without parent and handed to the tab widget afterwards.
QWidget *page(const char *name)
{
    // Without a parent nothing owns the page until addTab takes it over, so each page() needs its
    // addTab. It gets no geometry because the tab widget sizes its pages itself.
    auto *widget = new QWidget();
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Starts from the application's default font and changes only size and weight, so the family
// follows the user's settings. Sizes are in points and grow with the screen's resolution setting,
// while the rectangles given to place() are fixed pixels; a larger font may need a larger
// rectangle.
QFont pointFont(int points, bool bold)
{
    QFont font;
    font.setPointSize(points);
    if (bold) {
        font.setBold(true);
        // On the 0 to 99 weight scale 75 is QFont::Bold, the weight that setBold(true) has just
        // set, so this line leaves the font as it is.
        font.setWeight(75);
    }
    return font;
}

} // namespace

namespace Ui {

// Call this once, before any member is read: the pointers have no initial values, and a second
// call would overwrite them with a new set of widgets. The order inside is fixed: widgets first,
// then texts, then the connections by name.
void MainWindow::setupUi(QMainWindow *window)
{
    // A name the caller gave the window beforehand is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QString::fromLatin1("MainWindow"));
    // The size fits the tab widget below, which reaches x = 10 + 731 = 741 and y = 90 + 481 = 571.
    // It is only a starting size: the user can resize the window, but the widgets stay where they
    // are, since no layout moves them.
    window->resize(752, 580);

    // setFont stores its own copy, so these locals may end with the method.
    const QFont labelBold = pointFont(12, true);
    const QFont labelNormal = pointFont(12, false);
    const QFont labelSmall = pointFont(10, false);
    const QFont onOffFont = pointFont(36, true);

    // Gets no rectangle because QMainWindow stretches its central widget over the free area
    // itself.
    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QString::fromLatin1("centralWidget"));
    // Starting at y = 90 keeps the strip above free; its lowest widgets, the two large displays
    // and the output check box, end at y = 81.
    tabWidget = place<QTabWidget>(centralWidget, "tabWidget", 10, 90, 731, 481);

    // Tabs appear in the order of the addTab calls, not by the numbers in the names: tab_4 is
    // index 0, tab_2 is 1, tab is 2, tab_3 is 3, Config is 4 and tab_Logger is 5. Code that uses
    // an index must change with this order.
    tab_4 = page("tab_4");
    groupBox_6 = place<QGroupBox>(tab_4, "groupBox_6", 10, 20, 341, 421);
    groupBox_8 = place<QGroupBox>(groupBox_6, "groupBox_8", 10, 10, 321, 321);
    Button_LowVolt = place<QPushButton>(groupBox_8, "Button_LowVolt", 10, 290, 82, 23);
    Button_MidVolt = place<QPushButton>(groupBox_8, "Button_MidVolt", 120, 290, 82, 23);
    Button_HighVolt = place<QPushButton>(groupBox_8, "Button_HighVolt", 230, 290, 82, 23);
    // Centred by hand: 150 + 21 / 2 = 160.5 is also half of the box's width of 321.
    label_Volt = place<QLabel>(groupBox_8, "label_Volt", 150, 250, 21, 31);
    label_Volt->setFont(labelBold);
    groupBox_10 = place<QGroupBox>(groupBox_6, "groupBox_10", 10, 320, 321, 91);
    // The five presets are 51 wide with a gap of 12, so each x is 63 more than the one before: 10,
    // 73, 136, 199, 262. The last ends at 313, inside the box's 321, which leaves no room for a
    // sixth in this row.
    Button_3V = place<QPushButton>(groupBox_10, "Button_3V", 10, 30, 51, 51);
    Button_5V = place<QPushButton>(groupBox_10, "Button_5V", 73, 30, 51, 51);
    Button_12V = place<QPushButton>(groupBox_10, "Button_12V", 136, 30, 51, 51);
    Button_15V = place<QPushButton>(groupBox_10, "Button_15V", 199, 30, 51, 51);
    Button_24V = place<QPushButton>(groupBox_10, "Button_24V", 262, 30, 51, 51);
    // The current half mirrors the voltage half 360 pixels to the right. Its inner boxes and
    // buttons use the same coordinates as their counterparts, so a change of layout on one side
    // has to be repeated on the other to keep them level.
    groupBox_7 = place<QGroupBox>(tab_4, "groupBox_7", 370, 20, 341, 421);
    groupBox_9 = place<QGroupBox>(groupBox_7, "groupBox_9", 10, 10, 321, 321);
    Button_LowAmpere = place<QPushButton>(groupBox_9, "Button_LowAmpere", 10, 290, 82, 23);
    Button_MidAmpere = place<QPushButton>(groupBox_9, "Button_MidAmpere", 120, 290, 82, 23);
    Button_HighAmpere = place<QPushButton>(groupBox_9, "Button_HighAmpere", 230, 290, 82, 23);
    label_Ampere = place<QLabel>(groupBox_9, "label_Ampere", 150, 250, 31, 31);
    label_Ampere->setFont(labelBold);
    groupBox_11 = place<QGroupBox>(groupBox_7, "groupBox_11", 10, 320, 321, 91);
    Button_10mA = place<QPushButton>(groupBox_11, "Button_10mA", 10, 30, 51, 51);
    Button_50mA = place<QPushButton>(groupBox_11, "Button_50mA", 73, 30, 51, 51);
    Button_100mA = place<QPushButton>(groupBox_11, "Button_100mA", 136, 30, 51, 51);
    Button_500mA = place<QPushButton>(groupBox_11, "Button_500mA", 199, 30, 51, 51);
    Button_2A = place<QPushButton>(groupBox_11, "Button_2A", 262, 30, 51, 51);
    // addTab makes the page a child of the tab widget, which from then on owns it. The caption
    // stays empty here because retranslateUi sets it, finding the tab through the page pointer.
    tabWidget->addTab(tab_4, QString());

    tab_2 = page("tab_2");
    // The view has no model yet and shows no rows until one is set on it.
    tableView_Voltage = place<QTableView>(tab_2, "tableView_Voltage", 550, 20, 131, 411);
    groupBox_3 = place<QGroupBox>(tab_2, "groupBox_3", 30, 20, 231, 171);
    label = place<QLabel>(groupBox_3, "label", 20, 30, 81, 21);
    label->setFont(labelNormal);
    label_2 = place<QLabel>(groupBox_3, "label_2", 20, 60, 71, 21);
    label_2->setFont(labelNormal);
    label_3 = place<QLabel>(groupBox_3, "label_3", 20, 90, 71, 16);
    label_3->setFont(labelNormal);
    Button_VoltPlayRun = place<QPushButton>(groupBox_3, "Button_VoltPlayRun", 20, 130, 51, 23);
    lcdPlayCounter = place<QLCDNumber>(groupBox_3, "lcdPlayCounter", 90, 130, 51, 23);
    Button_VoltPlayStop = place<QPushButton>(groupBox_3, "Button_VoltPlayStop", 160, 130, 51, 23);
    // No line edit in this form gets a validator or an input mask, so its text can be empty or not
    // a number, and whoever reads it has to check the conversion.
    line_PlayStart = place<QLineEdit>(groupBox_3, "line_PlayStart", 110, 30, 71, 20);
    line_PlayStop = place<QLineEdit>(groupBox_3, "line_PlayStop", 110, 60, 71, 20);
    // Like the other combo boxes here, it is created without entries. Until some are added its
    // currentIndex is -1 and its currentText is empty.
    comboBox_PlayTime = place<QComboBox>(groupBox_3, "comboBox_PlayTime", 110, 90, 74, 22);
    groupBox_4 = place<QGroupBox>(tab_2, "groupBox_4", 300, 20, 191, 171);
    Button_VoltSaver = place<QPushButton>(groupBox_4, "Button_VoltSaver", 20, 20, 75, 23);
    Button_VoltReader = place<QPushButton>(groupBox_4, "Button_VoltReader", 20, 50, 75, 23);
    groupBox_5 = place<QGroupBox>(tab_2, "groupBox_5", 30, 220, 461, 211);
    label_4 = place<QLabel>(groupBox_5, "label_4", 20, 30, 91, 21);
    label_4->setFont(labelNormal);
    label_5 = place<QLabel>(groupBox_5, "label_5", 20, 70, 101, 21);
    label_5->setFont(labelNormal);
    label_6 = place<QLabel>(groupBox_5, "label_6", 20, 120, 91, 21);
    label_6->setFont(labelNormal);
    label_7 = place<QLabel>(groupBox_5, "label_7", 20, 160, 91, 21);
    label_7->setFont(labelNormal);
    lineFuncMinVolt = place<QLineEdit>(groupBox_5, "lineFuncMinVolt", 130, 30, 71, 20);
    lineFuncMaxVolt = place<QLineEdit>(groupBox_5, "lineFuncMaxVolt", 130, 70, 71, 20);
    lineFuncStart = place<QLineEdit>(groupBox_5, "lineFuncStart", 130, 120, 71, 20);
    lineFuncEnd = place<QLineEdit>(groupBox_5, "lineFuncEnd", 130, 160, 71, 20);
    // The fill buttons stand in two columns, at x = 264 and x = 364, with rows 40 apart.
    Button_FillSin = place<QPushButton>(groupBox_5, "Button_FillSin", 264, 30, 81, 23);
    Button_FillUpRamp = place<QPushButton>(groupBox_5, "Button_FillUpRamp", 264, 70, 81, 23);
    Button_FillDownRamp = place<QPushButton>(groupBox_5, "Button_FillDownRamp", 264, 110, 81, 23);
    Button_FillSetMin = place<QPushButton>(groupBox_5, "Button_FillSetMin", 364, 30, 81, 23);
    Button_FillSetMax = place<QPushButton>(groupBox_5, "Button_FillSetMax", 364, 70, 81, 23);
    Button_FillClearAll = place<QPushButton>(groupBox_5, "Button_FillClearAll", 364, 110, 81, 23);
    tabWidget->addTab(tab_2, QString());

    tab = page("tab");
    Button_Draw = place<QPushButton>(tab, "Button_Draw", 50, 400, 75, 23);
    groupBox_2 = place<QGroupBox>(tab, "groupBox_2", 50, 30, 591, 331);
    lcdCounter = place<QLCDNumber>(groupBox_2, "lcdCounter", 520, 30, 64, 23);
    // Creation order decides the keyboard order, so Tab goes from this box to Button_Save and only
    // then to comboBox_maxCurrent, although that one stands above this one. Reordering these lines
    // changes the way the focus moves.
    comboBox_currenttime = place<QComboBox>(tab, "comboBox_currenttime", 360, 400, 74, 22);
    Button_Save = place<QPushButton>(tab, "Button_Save", 570, 400, 75, 23);
    comboBox_maxCurrent = place<QComboBox>(tab, "comboBox_maxCurrent", 360, 370, 74, 22);
    label_8 = place<QLabel>(tab, "label_8", 260, 370, 91, 21);
    label_8->setFont(labelSmall);
    label_9 = place<QLabel>(tab, "label_9", 260, 400, 81, 21);
    label_9->setFont(labelSmall);
    tabWidget->addTab(tab, QString());

    tab_3 = page("tab_3");
    Button_ID = place<QPushButton>(tab_3, "Button_ID", 30, 70, 81, 23);
    Button_Voltage = place<QPushButton>(tab_3, "Button_Voltage", 30, 120, 81, 23);
    lineVoltage = place<QLineEdit>(tab_3, "lineVoltage", 140, 120, 101, 20);
    Button_Current = place<QPushButton>(tab_3, "Button_Current", 30, 160, 81, 23);
    lineCurrent = place<QLineEdit>(tab_3, "lineCurrent", 140, 160, 101, 20);
    Button_GetVoltage = place<QPushButton>(tab_3, "Button_GetVoltage", 340, 120, 75, 23);
    Button_GetCurrent = place<QPushButton>(tab_3, "Button_GetCurrent", 340, 160, 75, 23);
    lineReadVoltage = place<QLineEdit>(tab_3, "lineReadVoltage", 440, 120, 71, 20);
    lineReadCurrent = place<QLineEdit>(tab_3, "lineReadCurrent", 440, 160, 71, 20);
    lineId = place<QLineEdit>(tab_3, "lineId", 140, 70, 161, 20);
    Button_Status = place<QPushButton>(tab_3, "Button_Status", 340, 70, 75, 23);
    lineStatus = place<QLineEdit>(tab_3, "lineStatus", 440, 70, 251, 20);
    Button_OutOn = place<QPushButton>(tab_3, "Button_OutOn", 30, 230, 81, 23);
    Button_OutOff = place<QPushButton>(tab_3, "Button_OutOff", 30, 270, 81, 23);
    // The box begins at x = 200 to clear the output buttons on its left, which end at 30 + 81 =
    // 111.
    groupBox_Functions = place<QGroupBox>(tab_3, "groupBox_Functions", 200, 220, 501, 211);
    checkBox_OVP = place<QCheckBox>(groupBox_Functions, "checkBox_OVP", 20, 30, 101, 21);
    checkBox_OCP = place<QCheckBox>(groupBox_Functions, "checkBox_OCP", 20, 60, 101, 21);
    checkBox_Beep = place<QCheckBox>(groupBox_Functions, "checkBox_Beep", 20, 90, 101, 21);
    // Memory buttons are 61 wide and 66 apart: 150, 216, 282, 348, 414. The save buttons below
    // reuse the same x values, so each one stands under the memory it belongs to.
    Button_M1 = place<QPushButton>(groupBox_Functions, "Button_M1", 150, 30, 61, 23);
    Button_M2 = place<QPushButton>(groupBox_Functions, "Button_M2", 216, 30, 61, 23);
    Button_M3 = place<QPushButton>(groupBox_Functions, "Button_M3", 282, 30, 61, 23);
    Button_M4 = place<QPushButton>(groupBox_Functions, "Button_M4", 348, 30, 61, 23);
    Button_M5 = place<QPushButton>(groupBox_Functions, "Button_M5", 414, 30, 61, 23);
    Button_SaveM1 = place<QPushButton>(groupBox_Functions, "Button_SaveM1", 150, 70, 61, 23);
    Button_SaveM2 = place<QPushButton>(groupBox_Functions, "Button_SaveM2", 216, 70, 61, 23);
    Button_SaveM3 = place<QPushButton>(groupBox_Functions, "Button_SaveM3", 282, 70, 61, 23);
    Button_SaveM4 = place<QPushButton>(groupBox_Functions, "Button_SaveM4", 348, 70, 61, 23);
    Button_SaveM5 = place<QPushButton>(groupBox_Functions, "Button_SaveM5", 414, 70, 61, 23);
    tabWidget->addTab(tab_3, QString());

    Config = page("Config");
    groupBox = place<QGroupBox>(Config, "groupBox", 50, 30, 201, 211);
    // Radio buttons with the same parent exclude one another, so at most one of these sixteen is
    // checked; moving one to another parent would take it out of the group. None is checked here,
    // and code that looks for the chosen one must allow for that. The first eight stand at x = 20,
    // the rest at x = 100, with rows 20 apart from y = 30: radioCOM11 is third in its column, at
    // 30 + 2 * 20 = 70.
    radioCOM1 = place<QRadioButton>(groupBox, "radioCOM1", 20, 30, 71, 18);
    radioCOM2 = place<QRadioButton>(groupBox, "radioCOM2", 20, 50, 71, 18);
    radioCOM3 = place<QRadioButton>(groupBox, "radioCOM3", 20, 70, 71, 18);
    radioCOM4 = place<QRadioButton>(groupBox, "radioCOM4", 20, 90, 71, 18);
    radioCOM5 = place<QRadioButton>(groupBox, "radioCOM5", 20, 110, 61, 18);
    radioCOM6 = place<QRadioButton>(groupBox, "radioCOM6", 20, 130, 61, 18);
    radioCOM7 = place<QRadioButton>(groupBox, "radioCOM7", 20, 150, 71, 18);
    radioCOM8 = place<QRadioButton>(groupBox, "radioCOM8", 20, 170, 71, 18);
    radioCOM9 = place<QRadioButton>(groupBox, "radioCOM9", 100, 30, 61, 18);
    radioCOM10 = place<QRadioButton>(groupBox, "radioCOM10", 100, 50, 71, 18);
    radioCOM11 = place<QRadioButton>(groupBox, "radioCOM11", 100, 70, 71, 18);
    radioCOM12 = place<QRadioButton>(groupBox, "radioCOM12", 100, 90, 71, 18);
    radioCOM13 = place<QRadioButton>(groupBox, "radioCOM13", 100, 110, 71, 18);
    radioCOM14 = place<QRadioButton>(groupBox, "radioCOM14", 100, 130, 71, 18);
    radioCOM15 = place<QRadioButton>(groupBox, "radioCOM15", 100, 150, 71, 18);
    radioCOM16 = place<QRadioButton>(groupBox, "radioCOM16", 100, 170, 71, 18);
    label_Model = place<QLabel>(Config, "label_Model", 300, 30, 411, 20);
    groupBox_Remote = place<QGroupBox>(Config, "groupBox_Remote", 300, 70, 411, 171);
    checkBox_RemoteServe = place<QCheckBox>(groupBox_Remote, "checkBox_RemoteServe", 20, 30, 181, 20);
    spinBox_RemotePort = place<QSpinBox>(groupBox_Remote, "spinBox_RemotePort", 210, 28, 71, 22);
    // The range must come before the value. A new spin box runs from 0 to 99, so setValue(5025)
    // would be cut to 99, and the later setRange would raise that to 1024. The limits leave out
    // the ports below 1024, which Unix systems usually reserve for privileged programs, and end at
    // the highest TCP port.
    spinBox_RemotePort->setRange(1024, 65535);
    spinBox_RemotePort->setValue(5025);
    checkBox_RemoteAnyAddress = place<QCheckBox>(groupBox_Remote, "checkBox_RemoteAnyAddress", 20, 60, 241, 20);
    label_RemoteClients = place<QLabel>(groupBox_Remote, "label_RemoteClients", 20, 90, 381, 20);
    label_RemoteSocket = place<QLabel>(groupBox_Remote, "label_RemoteSocket", 20, 120, 381, 40);
    // The label is 40 high, so a long text can wrap to a second line instead of being cut off at
    // the right edge.
    label_RemoteSocket->setWordWrap(true);
    // Lets the user mark the text and copy it into another program; a plain label does not allow
    // that.
    label_RemoteSocket->setTextInteractionFlags(Qt::TextSelectableByMouse);
    groupBox_Web = place<QGroupBox>(Config, "groupBox_Web", 300, 260, 411, 151);
    checkBox_WebServe = place<QCheckBox>(groupBox_Web, "checkBox_WebServe", 20, 30, 201, 20);
    spinBox_WebPort = place<QSpinBox>(groupBox_Web, "spinBox_WebPort", 230, 28, 71, 22);
    // Range before value here too: in the other order 8080 would end up as 1024.
    spinBox_WebPort->setRange(1024, 65535);
    spinBox_WebPort->setValue(8080);
    checkBox_WebWatchOnly = place<QCheckBox>(groupBox_Web, "checkBox_WebWatchOnly", 20, 60, 261, 20);
    label_WebViewers = place<QLabel>(groupBox_Web, "label_WebViewers", 20, 90, 381, 20);
    label_WebAddress = place<QLabel>(groupBox_Web, "label_WebAddress", 20, 120, 381, 20);
    // The text is always read as HTML, so whatever is written here must have characters such as &
    // and < escaped.
    label_WebAddress->setTextFormat(Qt::RichText);
    // A click on a link opens it through the desktop's handler, and QLabel then does not emit
    // linkActivated. A slot waiting for that signal would not be called.
    label_WebAddress->setOpenExternalLinks(true);
    label_Found = place<QLabel>(Config, "label_Found", 50, 262, 41, 20);
    // Ends at 95 + 156 = 251, flush with the right edge of the radio button box above (50 + 201).
    comboBox_Port = place<QComboBox>(Config, "comboBox_Port", 95, 260, 156, 22);
    tabWidget->addTab(Config, QString());

    tab_Logger = page("tab_Logger");
    // The controls of this page keep to y = 354 and below, which leaves the upper part to the plot
    // that the window adds. A taller plot would cover the status label first.
    Button_LogStart = place<QPushButton>(tab_Logger, "Button_LogStart", 20, 370, 75, 23);
    Button_LogStop = place<QPushButton>(tab_Logger, "Button_LogStop", 110, 370, 75, 23);
    label_LogPeriod = place<QLabel>(tab_Logger, "label_LogPeriod", 200, 372, 61, 20);
    comboBox_LogPeriod = place<QComboBox>(tab_Logger, "comboBox_LogPeriod", 270, 370, 91, 22);
    // Two lines and more between the chart and "Stop when...", level with
    // the buttons while it is one.
    label_LogStatus = place<QLabel>(tab_Logger, "label_LogStatus", 380, 354, 331, 54);
    label_LogStatus->setWordWrap(true);
    // The vertical centring puts a single line beside the buttons: the label's middle is 354 + 54
    // / 2 = 381, theirs 370 + 23 / 2 = 381.5. Longer text grows up and down from there and, within
    // the label, ends at 408, just above Button_LogStopWhen at 410.
    label_LogStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_LogCharge = place<QLabel>(tab_Logger, "label_LogCharge", 20, 412, 51, 20);
    // The value has 111 pixels, up to x = 186, before the energy caption at 200; a longer text is
    // cut off, as the label does not grow.
    label_LogChargeValue = place<QLabel>(tab_Logger, "label_LogChargeValue", 75, 410, 111, 20);
    label_LogEnergy = place<QLabel>(tab_Logger, "label_LogEnergy", 200, 412, 51, 20);
    label_LogEnergyValue = place<QLabel>(tab_Logger, "label_LogEnergyValue", 255, 410, 111, 20);
    Button_LogStopWhen = place<QPushButton>(tab_Logger, "Button_LogStopWhen", 380, 410, 111, 23);
    tabWidget->addTab(tab_Logger, QString());

    // Children of centralWidget rather than of a page, so they stay visible whichever tab is open.
    // Being created last, they also come last in the keyboard order, although they stand at the
    // top.
    Button_Quit = place<QPushButton>(centralWidget, "Button_Quit", 690, 20, 51, 23);
    Button_Connect = place<QPushButton>(centralWidget, "Button_Connect", 40, 20, 75, 23);
    lcdVoltage = place<QLCDNumber>(centralWidget, "lcdVoltage", 300, 10, 171, 71);
    // The decimal point takes a place of its own unless smallDecimalPoint is set, so five places
    // hold a reading such as 12.34. A number too long for them makes QLCDNumber emit overflow
    // instead of showing it.
    lcdVoltage->setDigitCount(5);
    lcdCurrent = place<QLCDNumber>(centralWidget, "lcdCurrent", 490, 10, 181, 71);
    lcdCurrent->setDigitCount(5);
    checkBox_Output = place<QCheckBox>(centralWidget, "checkBox_Output", 40, 60, 81, 21);
    checkBox_Output->setFont(labelNormal);
    Button_OnOff = place<QPushButton>(centralWidget, "Button_OnOff", 170, 15, 121, 61);
    Button_OnOff->setFont(onOffFont);

    // The window takes ownership of the central widget, and with it of the whole tree built above.
    window->setCentralWidget(centralWidget);
    // Must follow the last addTab and the last place(): it uses the member pointers without
    // checking them and looks up tabs by page.
    retranslateUi(window);
    // Coming before the connections by name, this cannot trigger a slot such as
    // on_tabWidget_currentChanged while the window is still being built.
    tabWidget->setCurrentIndex(0);
    // Finds the window's slots named on_<objectName>_<signal> and connects them, for example
    // on_Button_Quit_clicked to Button_Quit. It sees only children that exist now, so widgets
    // added later need their own connect. A renamed widget or slot still compiles but is no longer
    // connected, and a slot that is also connected by hand runs twice per signal.
    QMetaObject::connectSlotsByName(window);
}

// Can be called again, for instance after a change of language, as it creates nothing. It also
// resets texts that change at run time: the window title, the model, the client and viewer lines,
// the logger's status and values, and the ON/OFF button. A later caller has to write their current
// values again.
void MainWindow::retranslateUi(QMainWindow *window)
{
    // The context "MainWindow" and the English text together are the key into a translation.
    // Changing either one loses the translated entry, and the source text is then shown as it
    // stands.
    const auto tr = [](const char *text) { return QCoreApplication::translate("MainWindow", text, nullptr); };

    window->setWindowTitle(tr("MainWindow"));

    groupBox_6->setTitle(tr("Volt"));
    groupBox_8->setTitle(QString());
    Button_LowVolt->setText(tr("0-5V"));
    Button_MidVolt->setText(tr("0-12V"));
    Button_HighVolt->setText(tr("0-30V"));
    label_Volt->setText(tr("V"));
    groupBox_10->setTitle(QString());
    Button_3V->setText(tr("3,3V"));
    Button_5V->setText(tr("5V"));
    Button_12V->setText(tr("12V"));
    Button_15V->setText(tr("15V"));
    Button_24V->setText(tr("24V"));
    groupBox_7->setTitle(tr("Ampere"));
    groupBox_9->setTitle(QString());
    Button_LowAmpere->setText(tr("0-100mA"));
    Button_MidAmpere->setText(tr("0-1A"));
    Button_HighAmpere->setText(tr("0-5A"));
    label_Ampere->setText(tr("mA"));
    groupBox_11->setTitle(QString());
    Button_10mA->setText(tr("10mA"));
    Button_50mA->setText(tr("50mA"));
    Button_100mA->setText(tr("100mA"));
    Button_500mA->setText(tr("500mA"));
    Button_2A->setText(tr("2A"));
    // Looking the tab up by its page keeps the caption with the right page when the addTab order
    // changes. A page that was not added gives -1, and setTabText ignores that.
    tabWidget->setTabText(tabWidget->indexOf(tab_4), tr("Main"));

    groupBox_3->setTitle(tr("Player"));
    label->setText(tr("StartLine:"));
    label_2->setText(tr("EndLine:"));
    label_3->setText(tr("Time:"));
    Button_VoltPlayRun->setText(tr("Run"));
    Button_VoltPlayStop->setText(tr("Stop"));
    groupBox_4->setTitle(tr("Saver"));
    Button_VoltSaver->setText(tr("SaveData"));
    Button_VoltReader->setText(tr("ReadData"));
    groupBox_5->setTitle(tr("Functionfiller"));
    label_4->setText(tr("MinVoltage:"));
    label_5->setText(tr("MaxVoltage:"));
    label_6->setText(tr("StartLine:"));
    label_7->setText(tr("EndLine:"));
    Button_FillSin->setText(tr("Sin-Fill"));
    Button_FillUpRamp->setText(tr("Up-Ramp"));
    Button_FillDownRamp->setText(tr("Down-Ramp"));
    Button_FillSetMin->setText(tr("SetToMin"));
    Button_FillSetMax->setText(tr("SetToMax"));
    Button_FillClearAll->setText(tr("ClearAll"));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), tr("VoltPlayer"));

    Button_Draw->setText(tr("Start"));
    groupBox_2->setTitle(tr("CurrentReader"));
    Button_Save->setText(tr("Save CSV"));
    label_8->setText(tr("Max-Current:"));
    label_9->setText(tr("Sampletime:"));
    tabWidget->setTabText(tabWidget->indexOf(tab), tr("CurrRead"));

    Button_ID->setText(tr("ID_Test"));
    Button_Voltage->setText(tr("SetVoltage"));
    Button_Current->setText(tr("SetCurrent"));
    Button_GetVoltage->setText(tr("GetVoltage"));
    Button_GetCurrent->setText(tr("GetCurrent"));
    Button_Status->setText(tr("Status"));
    Button_OutOn->setText(tr("Output:On"));
    Button_OutOff->setText(tr("OutPut:Off"));
    groupBox_Functions->setTitle(tr("Supply functions"));
    checkBox_OVP->setText(tr("OVP"));
    checkBox_OCP->setText(tr("OCP"));
    checkBox_Beep->setText(tr("Beep"));
    Button_M1->setText(tr("M1"));
    Button_M2->setText(tr("M2"));
    Button_M3->setText(tr("M3"));
    Button_M4->setText(tr("M4"));
    Button_M5->setText(tr("M5"));
    Button_SaveM1->setText(tr("Save M1"));
    Button_SaveM2->setText(tr("Save M2"));
    Button_SaveM3->setText(tr("Save M3"));
    Button_SaveM4->setText(tr("Save M4"));
    Button_SaveM5->setText(tr("Save M5"));
    tabWidget->setTabText(tabWidget->indexOf(tab_3), tr("Test"));

    groupBox->setTitle(tr("/dev/"));
    // Title and text read together as a device path, here /dev/korad.
    radioCOM1->setText(tr("korad"));
    radioCOM2->setText(tr("COM2"));
    radioCOM3->setText(tr("COM3"));
    radioCOM4->setText(tr("COM4"));
    radioCOM5->setText(tr("COM5"));
    radioCOM6->setText(tr("COM6"));
    radioCOM7->setText(tr("COM7"));
    radioCOM8->setText(tr("COM8"));
    radioCOM9->setText(tr("COM9"));
    radioCOM10->setText(tr("COM10"));
    radioCOM11->setText(tr("COM11"));
    radioCOM12->setText(tr("COM12"));
    radioCOM13->setText(tr("COM13"));
    radioCOM14->setText(tr("COM14"));
    radioCOM15->setText(tr("COM15"));
    radioCOM16->setText(tr("COM16"));
    label_Model->setText(QString());
    groupBox_Remote->setTitle(tr("Remote"));
    checkBox_RemoteServe->setText(tr("Serve SCPI on TCP port"));
    checkBox_RemoteAnyAddress->setText(tr("Accept other machines"));
    label_RemoteClients->setText(tr("No remote client"));
    label_RemoteSocket->setText(QString());
    groupBox_Web->setTitle(tr("Web page"));
    checkBox_WebServe->setText(tr("Serve a web page on port"));
    checkBox_WebWatchOnly->setText(tr("Other machines may only watch"));
    label_WebViewers->setText(tr("No viewer"));
    label_WebAddress->setText(QString());
    label_Found->setText(tr("Found:"));
    tabWidget->setTabText(tabWidget->indexOf(Config), tr("Config"));

    Button_LogStart->setText(tr("Start"));
    Button_LogStop->setText(tr("Stop"));
    label_LogPeriod->setText(tr("Period:"));
    label_LogStatus->setText(QString());
    label_LogCharge->setText(tr("Charge:"));
    label_LogChargeValue->setText(QString());
    label_LogEnergy->setText(tr("Energy:"));
    label_LogEnergyValue->setText(QString());
    Button_LogStopWhen->setText(tr("Stop when..."));
    tabWidget->setTabText(tabWidget->indexOf(tab_Logger), tr("Logger"));

    Button_Quit->setText(tr("Quit"));
    Button_Connect->setText(tr("Connect"));
    checkBox_Output->setText(tr("Output"));
    // Sets the caption only: the button is not made checkable and keeps no state of its own. OFF
    // agrees with checkBox_Output, which starts unchecked, but on a repeated call it appears
    // whatever the output is doing.
    Button_OnOff->setText(tr("OFF"));
}

} // namespace Ui
