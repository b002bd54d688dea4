// The main window as it starts and ends: the state it starts in, what it
// restores from the settings file, what it writes back, and what happens to a
// damaged or unwritable settings file.

#include "shell/hmi.h"
#include "support/messageboxes.h"
#include "support/teststand.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The environment is read anew at each call, so XDG_CONFIG_HOME must be set before the first test
// and stay the same. It must name a scratch folder, because removeSettings() deletes everything
// below the path built here.
QString settingsFolder()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/TamrelsDaten");
}

QString settingsPath()
{
    return settingsFolder() + QStringLiteral("/Korad.conf");
}

// Clears whatever a test may have left at either path: a settings file, a folder of that name, or
// a plain file where the folder belongs. Failures are ignored, since often there is nothing to
// remove.
void removeSettings()
{
    // Gives the owner access again after the mode 000 case of damagedSettings(). Without a file
    // the call fails and changes nothing.
    QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::WriteOwner);
    QFileInfo folder(settingsFolder());
    // The "unwritable" case puts a plain file in the folder's place. That is not a directory to
    // empty, so it is removed as a file. The same branch runs when nothing exists.
    if (folder.isDir())
        QDir(settingsFolder()).removeRecursively();
    else
        QFile::remove(settingsFolder());
}

// Writes the bytes exactly as given, without QSettings, so that tests can store lines QSettings
// would never produce. A failed QVERIFY marks the test as failed but returns only from this
// helper; the caller runs on. The file is closed on return, so a window built next reads the full
// content.
void writeSettingsFile(const QByteArray &content)
{
    QDir().mkpath(settingsFolder());
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A missing or unreadable file gives an empty array, the same as an empty file. Callers that must
// tell them apart check QFile::exists() as well.
QByteArray readSettingsFile()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The row must have an item, because item() returns null for an empty cell and the result is used
// unchecked. firstStartWithoutSettings() confirms that rows 0 to 99 have one.
QString cellText(const hmi &window, int row)
{
    return window.voltageModel->item(row, 0)->text();
}

// Joins the names of all checked port buttons instead of stopping at the first. Two checked
// buttons would give "radioCOM1radioCOM5" and none an empty string, so comparing with one name
// also proves that exactly one is checked.
QString checkedPort(const hmi &window)
{
    QString names;
    for (QRadioButton *radio : window.ui.groupBox->findChildren<QRadioButton *>()) {
        if (radio->isChecked())
            names += radio->objectName();
    }
    return names;
}

// Counts how often a new settings file is put in place: the settings store
// writes the whole file anew and renames it over the old one, or creates it.
class SettingsFileWrites
{
public:
    // The descriptor is non-blocking so that count() can empty the queue and return instead of
    // waiting for the next event.
    SettingsFileWrites()
        : watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // inotify can only watch a folder that exists, and init() has just removed it.
        QDir().mkpath(settingsFolder());
        // IN_MOVED_TO catches the rename over an old file, IN_CREATE a file made directly under
        // its final name. If inotify_init1 failed, its -1 makes this call fail too, so one check
        // covers both.
        if (inotify_add_watch(watch, QFile::encodeName(settingsFolder()).constData(), IN_CREATE | IN_MOVED_TO) < 0)
            qFatal("cannot watch the settings folder");
    }
    ~SettingsFileWrites() { ::close(watch); }

    // Writes since the last call.
    int count()
    {
        // Reading takes the events out of the queue, which is why each call starts from zero and
        // reports only what happened since the previous one.
        int writes = 0;
        // The buffer is read through inotify_event pointers and therefore needs that type's
        // alignment.
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t length;
        // An empty queue makes the non-blocking read return -1, which ends the loop. A read
        // delivers whole events only, so none is split between two rounds.
        while ((length = ::read(watch, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // Temporary files have other names and are not counted. An event without a name
                // has len 0, and its name field must not be read then.
                if (event->len && qstrcmp(event->name, "Korad.conf") == 0)
                    ++writes;
                // Events vary in size: len covers the name with its padding, so it has to be added
                // to the fixed part to reach the next event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    // The inotify instance, not the number inotify_add_watch returns. Closing it drops the folder
    // watch as well.
    int watch;
};

// Runs the event loop until the given action ends it; returns its exit code.
int runUntil(const std::function<void()> &action)
{
    // The zero timer fires once exec() is running. Called directly, an action that quits would
    // come before the loop starts and be lost, and exec() would then never return.
    QTimer::singleShot(0, action);
    return QApplication::exec();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, each _data slot filling the rows
// for the slot of the same name. An hmi reads the settings file while it is constructed, so each
// test must prepare the file before it creates the window.
class WindowTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so files left by an aborted run do not
    // reach the first test either.
    void init() { removeSettings(); }
    // Runs even when the row failed, which also undoes the file modes and blocking files of
    // damagedSettings().
    void cleanup() { removeSettings(); }

    void firstStartWithoutSettings()
    {
        hmi window;
        QCOMPARE(checkedPort(window), QStringLiteral("radioCOM1"));
        QCOMPARE(window.comPort, 1);
        QCOMPARE(window.ui.line_PlayStart->text(), QStringLiteral("1"));
        QCOMPARE(window.ui.line_PlayStop->text(), QStringLiteral("100"));
        QCOMPARE(window.ui.lineFuncMinVolt->text(), QStringLiteral("0"));
        QCOMPARE(window.ui.lineFuncMaxVolt->text(), QStringLiteral("0"));
        QCOMPARE(window.ui.lineFuncStart->text(), QStringLiteral("1"));
        QCOMPARE(window.ui.lineFuncEnd->text(), QStringLiteral("100"));
        QCOMPARE(window.ui.comboBox_PlayTime->currentText(), QStringLiteral("50ms"));
        QCOMPARE(window.ui.comboBox_maxCurrent->currentText(), QStringLiteral("10mA"));
        QCOMPARE(window.ui.comboBox_currenttime->currentText(), QStringLiteral("50ms"));
        // The index counts from 1, like the data of the combo box items, so 1 goes with "50ms".
        QCOMPARE(window.sampleTimeIndex, 1);

        QCOMPARE(window.voltageModel->rowCount(), 100);
        QCOMPARE(window.voltageModel->columnCount(), 1);
        QCOMPARE(window.voltageModel->horizontalHeaderItem(0)->text(), QStringLiteral("Voltage"));
        // This also shows that each of the 100 rows has its item, which cellText() relies on.
        for (int row = 0; row < 100; ++row)
            QCOMPARE(cellText(window, row), QStringLiteral("0"));
        QCOMPARE(window.ui.tableView_Voltage->model(), window.voltageModel);

        QCOMPARE(window.ui.tabWidget->currentIndex(), 0);
        QCOMPARE(window.width(), 752);
        QCOMPARE(window.ui.Button_OnOff->text(), QStringLiteral("ON"));
        QCOMPARE(window.ui.Button_OnOff->palette().color(QPalette::Inactive, QPalette::Button), QColor(Qt::cyan));
        QVERIFY(window.ui.Button_OnOff->autoFillBackground());
        QVERIFY(!window.outputOn);
        QVERIFY(!window.isConnected);
        QVERIFY(!window.screenUpdateAllowed());
        QVERIFY(window.autoRangePending);
        QCOMPARE(window.saveCount, 0);
        QCOMPARE(window.playIndex, 0);

        // The screen timer runs from the start, although no unit is connected and
        // screenUpdateAllowed() is still false.
        QVERIFY(window.screenTimer->isActive());
        QCOMPARE(window.screenTimer->interval(), 500);
        QVERIFY(!window.currentTimer->isActive());
        QVERIFY(!window.playTimer->isActive());
        // As a child of the window the timer is deleted with it, so it can not fire into a window
        // that is gone.
        QCOMPARE(window.screenTimer->parent(), &window);
        // The player and the recorder keep their pace to the millisecond.
        QCOMPARE(window.playTimer->timerType(), Qt::PreciseTimer);
        QCOMPARE(window.currentTimer->timerType(), Qt::PreciseTimer);

        // Nothing is written before the window ends.
        QVERIFY(!QFile::exists(settingsPath()));
    }

    // The slots in the order of the slot table, which is their meta-object
    // order; the table's files come after it.
    void slotTable()
    {
        // Both order and spelling count: a slot that is renamed, moved or added in the header
        // fails the comparison until this list is changed too. moc normalises signatures, so a
        // parameter taken by const reference appears here as its plain type.
        const QStringList table = {"Button_Quit()",
                                   "Button_Connect()",
                                   "Button_ID()",
                                   "UpdateScreen()",
                                   "Button_Voltage()",
                                   "Button_Current()",
                                   "Button_ReadVoltage()",
                                   "Button_ReadCurrent()",
                                   "Button_ReadStatus()",
                                   "Button_OutputOn()",
                                   "Button_OutputOff()",
                                   "Button_Draw()",
                                   "DoCurrent()",
                                   "SaveCurrent()",
                                   "VoltPlayRun()",
                                   "PlayVoltage()",
                                   "VoltPlayStop()",
                                   "Button_FillClear()",
                                   "Button_SetToMin()",
                                   "Button_SetToMax()",
                                   "Button_SetFillUp()",
                                   "Button_SetFillDown()",
                                   "Button_FillSinus()",
                                   "Checkbox_Output()",
                                   "Button_Dial_LowVolt()",
                                   "Button_Dial_MidVolt()",
                                   "Button_Dial_HighVolt()",
                                   "Dial_VoltChanged(double)",
                                   "Button_3Volt()",
                                   "Button_5Volt()",
                                   "Button_12Volt()",
                                   "Button_15Volt()",
                                   "Button_24Volt()",
                                   "Dial_AmpereChanged(double)",
                                   "Config_AmpereDial(AmpereDialerType)",
                                   "Button_Dial_LowAmpere()",
                                   "Button_Dial_MidAmpere()",
                                   "Button_Dial_HighAmpere()",
                                   "Button_OnOFF()",
                                   "Button_10mA()",
                                   "Button_50mA()",
                                   "Button_100mA()",
                                   "Button_500mA()",
                                   "Button_2A()",
                                   "Button_SaveData()",
                                   "Button_ReadData()",
                                   "Checkbox_OVP()",
                                   "Checkbox_OCP()",
                                   "Checkbox_Beep()",
                                   "Button_RecallM1()",
                                   "Button_RecallM2()",
                                   "Button_RecallM3()",
                                   "Button_RecallM4()",
                                   "Button_RecallM5()",
                                   "Button_SaveM1()",
                                   "Button_SaveM2()",
                                   "Button_SaveM3()",
                                   "Button_SaveM4()",
                                   "Button_SaveM5()",
                                   "Button_LogStart()",
                                   "TakeLogSample()",
                                   "Button_LogStop()",
                                   "Button_LogStopWhen()",
                                   "Checkbox_RemoteServe()",
                                   "Checkbox_RemoteAnyAddress()",
                                   "RemotePortChanged()",
                                   "RemoteClientsChanged(int)",
                                   "RemoteClientRefused(QString)",
                                   "RemoteVoltageSet(double)",
                                   "RemoteCurrentSet(double)",
                                   "RemoteSwitchSet(SupplySwitch,bool)",
                                   "RemoteMemoryRecalled()",
                                   "RemoteReset()",
                                   "Checkbox_WebServe()",
                                   "Checkbox_WebWatchOnly()",
                                   "WebPortChanged()",
                                   "WebViewersChanged(int)"};
        const QMetaObject &meta = hmi::staticMetaObject;
        QStringList declared;
        // Counting from methodOffset() leaves out what the base classes declare. What remains are
        // the methods hmi itself makes known to moc, signals and invokable methods included.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            declared << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(declared, table);
    }

    void comboItems()
    {
        hmi window;
        const QStringList times = {"50ms", "100ms", "200ms", "500ms", "1s", "2s", "5s", "10s"};
        const QStringList currents = {"10mA", "20mA", "50mA", "100mA", "200mA", "500mA", "1A", "2A", "5A"};
        // Both time boxes must offer the same list, so one loop checks them against the same
        // texts.
        for (QComboBox *box : {window.ui.comboBox_PlayTime, window.ui.comboBox_currenttime}) {
            QCOMPARE(box->count(), times.size());
            for (int i = 0; i < times.size(); ++i) {
                QCOMPARE(box->itemText(i), times.at(i));
                // The item data, not the position, is the number kept in the settings file: "10s"
                // is at position 7 and is stored as 8, as saveAndRestoreRoundTrip() shows.
                QCOMPARE(box->itemData(i).toInt(), i + 1);
            }
        }
        QCOMPARE(window.ui.comboBox_maxCurrent->count(), currents.size());
        for (int i = 0; i < currents.size(); ++i) {
            QCOMPARE(window.ui.comboBox_maxCurrent->itemText(i), currents.at(i));
            QCOMPARE(window.ui.comboBox_maxCurrent->itemData(i).toInt(), i + 1);
        }
    }

    // Every display the window colours keeps its colours in every colour
    // group: an unfocused or disabled window shows them as a focused one does.
    void lcdStyles_data()
    {
        // Six displays in three colour groups make 18 rows, each with a tag such as "lcdVoltage,
        // inactive". The group travels as an int and is cast back in the test.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("digits");
        QTest::addColumn<int>("group");
        const struct
        {
            const char *name;
            QColor digits;
        } displays[] = {
            {"lcdVoltage", Qt::cyan},      {"lcdCurrent", Qt::red},    {"lcdCounter", Qt::green},
            {"lcdPlayCounter", Qt::white}, {"voltage knob", Qt::cyan}, {"current knob", Qt::red},
        };
        const struct
        {
            const char *name;
            QPalette::ColorGroup group;
        } groups[] = {{"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
        for (const auto &display : displays) {
            for (const auto &group : groups)
                QTest::addRow("%s, %s", display.name, group.name)
                    << QString::fromLatin1(display.name) << display.digits << int(group.group);
        }
    }

    void lcdStyles()
    {
        QFETCH(QString, name);
        QFETCH(QColor, digits);
        QFETCH(int, group);
        hmi window;
        // The two knob names are only labels of this test and lead to the window's own pointers.
        // The other names are object names that findChild() looks up.
        QLCDNumber *lcd = name == QLatin1String("voltage knob") ? window.lcdVoltKnob
            : name == QLatin1String("current knob")             ? window.lcdAmpereKnob
                                                                : window.findChild<QLCDNumber *>(name);
        // findChild() returns null when no display has that name. QVERIFY then leaves the test
        // before the pointer is used.
        QVERIFY(lcd);
        const auto colourGroup = static_cast<QPalette::ColorGroup>(group);
        QCOMPARE(lcd->palette().color(colourGroup, QPalette::WindowText), digits);
        QCOMPARE(lcd->palette().color(colourGroup, QPalette::Window), QColor(Qt::black));
        // A child widget paints its Window colour only with this flag; without it the black set in
        // the palette would not be seen.
        QVERIFY(lcd->autoFillBackground());
        QVERIFY(lcd->smallDecimalPoint());
        // Flat segments are filled with the foreground colour, so the WindowText colour checked
        // above is what the digits show.
        QCOMPARE(lcd->segmentStyle(), QLCDNumber::Flat);
    }

    // Each key reaches its own control.
    void restore_data()
    {
        // "line" is one raw line of the settings file, "control" names the widget to read, and
        // "shown" is the text expected there. These first rows mostly sit at or just past a limit,
        // or hold a value that must be refused.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        QTest::newRow("port 16") << QByteArray("Comport=16") << "port"
                                 << "radioCOM16";
        // Ports run from 1 to 16. A number above that falls back to port 1 and is not drawn down
        // to 16.
        QTest::newRow("port 17") << QByteArray("Comport=17") << "port"
                                 << "radioCOM1";
        QTest::newRow("start line") << QByteArray("Player_StartLine=42") << "line_PlayStart"
                                    << "42";
        QTest::newRow("start line 150") << QByteArray("Player_StartLine=150") << "line_PlayStart"
                                        << "1";
        QTest::newRow("end line") << QByteArray("Player_EndLine=0") << "line_PlayStop"
                                  << "100";
        QTest::newRow("min volt") << QByteArray("Player_FuncMinVolt=30") << "lineFuncMinVolt"
                                  << "30";
        // A number above 60 becomes 30 here, while text that is no number gives 0. This is the one
        // field where the two cases differ; 60 itself is kept, as voltagesAbove30KeptThroughQuit()
        // shows.
        QTest::newRow("max volt") << QByteArray("Player_FuncMaxVolt=61") << "lineFuncMaxVolt"
                                  << "30";
        // Row numbers must be whole: 12.5 is not cut to 12 but replaced by the fallback 1.
        QTest::newRow("func start") << QByteArray("Player_FuncStart=12.5") << "lineFuncStart"
                                    << "1";
        QTest::newRow("func end") << QByteArray("Player_FuncEnd=7") << "lineFuncEnd"
                                  << "7";
        // A whole number past the end of the list selects the last entry: 12 is above 8 and gives
        // "10s". Text that is not a whole number selects the first entry instead, as the generated
        // rows below check.
        QTest::newRow("play time") << QByteArray("PlayerTime=12") << "comboBox_PlayTime"
                                   << "10s";
        QTest::newRow("max current") << QByteArray("ReaderMaxCurrent=10") << "comboBox_maxCurrent"
                                     << "5A";
        QTest::newRow("current time") << QByteArray("CurrentTime=5") << "comboBox_currenttime"
                                      << "1s";
        // The cell shows the number and not the stored text, so the trailing zero of 12.50 is
        // gone.
        QTest::newRow("row 5") << QByteArray("ArrayValue_5=12.50") << "row 5"
                               << "12.5";
        QTest::newRow("row 99") << QByteArray("ArrayValue_99=30") << "row 99"
                                << "30";
        // The quotes are needed, because QSettings splits an unquoted value at the comma into a
        // list. The text 12,5 then reaches the window whole and is refused, since decimals take a
        // point.
        QTest::newRow("row comma") << QByteArray("ArrayValue_3=\"12,5\"") << "row 3"
                                   << "0";
        // A cell above 60 falls back to 0, unlike the upper voltage of the filler, which goes to
        // 30.
        QTest::newRow("row 60.5") << QByteArray("ArrayValue_3=60.5") << "row 3"
                                  << "0";
        QTest::newRow("remote on") << QByteArray("RemoteServe=true") << "checkBox_RemoteServe"
                                   << "true";
        // The switches want the word true. Neither 1 here nor yes in the web row below ticks the
        // box.
        QTest::newRow("remote damaged") << QByteArray("RemoteServe=1") << "checkBox_RemoteServe"
                                        << "false";
        QTest::newRow("remote port") << QByteArray("RemotePort=5026") << "spinBox_RemotePort"
                                     << "5026";
        QTest::newRow("remote port 80") << QByteArray("RemotePort=80") << "spinBox_RemotePort"
                                        << "5025";
        // The text must be a number as a whole. Its leading 50 is not used, and the port falls
        // back to 5025.
        QTest::newRow("remote port damaged") << QByteArray("RemotePort=50x") << "spinBox_RemotePort"
                                             << "5025";
        QTest::newRow("any address") << QByteArray("RemoteAnyAddress=true") << "checkBox_RemoteAnyAddress"
                                     << "true";
        QTest::newRow("web on") << QByteArray("WebServe=true") << "checkBox_WebServe"
                                << "true";
        QTest::newRow("web damaged") << QByteArray("WebServe=yes") << "checkBox_WebServe"
                                     << "false";
        QTest::newRow("web port") << QByteArray("WebPort=8081") << "spinBox_WebPort"
                                  << "8081";
        QTest::newRow("web port 80") << QByteArray("WebPort=80") << "spinBox_WebPort"
                                     << "8080";
        QTest::newRow("web port damaged") << QByteArray("WebPort=80x") << "spinBox_WebPort"
                                          << "8080";
        QTest::newRow("web watch only") << QByteArray("WebWatchOnly=true") << "checkBox_WebWatchOnly"
                                        << "true";

        // Every key with what a damaged or hand-edited file may hold: each
        // control falls back; only a decimal that reads as 0 keeps it.
        struct Key
        {
            const char *key;
            const char *control;
            const char *fallback;
            // Differs from the fallback in one row only, Player_FuncMaxVolt, where too large a
            // number gives 30 instead of 0.
            const char *outOfRange; // for 1e308
        };
        const Key keys[] = {
            {"Comport", "port", "radioCOM1", "radioCOM1"},
            {"Player_StartLine", "line_PlayStart", "1", "1"},
            {"Player_EndLine", "line_PlayStop", "100", "100"},
            {"Player_FuncStart", "lineFuncStart", "1", "1"},
            {"Player_FuncEnd", "lineFuncEnd", "100", "100"},
            {"Player_FuncMinVolt", "lineFuncMinVolt", "0", "0"},
            {"Player_FuncMaxVolt", "lineFuncMaxVolt", "0", "30"},
            {"PlayerTime", "comboBox_PlayTime", "50ms", "50ms"},
            {"ReaderMaxCurrent", "comboBox_maxCurrent", "10mA", "10mA"},
            {"CurrentTime", "comboBox_currenttime", "50ms", "50ms"},
            {"ArrayValue_42", "row 42", "0", "0"},
        };
        // Qt converts "nan" and "inf" to a double without an error, so a check of the conversion
        // alone would let them through. For Player_FuncMaxVolt both must give 0: infinity counts
        // as unreadable, not as a large number to be brought down to 30. The 5000 digits overflow
        // every number type.
        const QList<QByteArray> inputs
            = {"", "abc", "\"12,5\"", "nan", "inf", "-inf", "-0", QByteArray(5000, '7'), "\xc2\xbd"};
        // Eleven keys with nine inputs each, plus 1e308, give 110 rows.
        for (const Key &key : keys) {
            for (const QByteArray &input : inputs) {
                // Only the first eight bytes go into the row's tag, which keeps the 5000 digits
                // out of the test log.
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(key.key, QString::fromLatin1(input.left(8)))))
                    << QByteArray(key.key) + '=' + input << key.control << key.fallback;
            }
            // 1e308 is still a finite double, so it converts without an error and must be stopped
            // by the range check.
            QTest::newRow(qPrintable(QStringLiteral("%1 1e308").arg(key.key)))
                << QByteArray(key.key) + "=1e308" << key.control << key.outOfRange;
        }
    }

    void restore()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        // Keys count only inside their group, so the header has to stand before the line under
        // test.
        writeSettingsFile("[Einstellungen]\n" + line + "\n");

        hmi window;
        // Stays empty when no branch below finds the control. Each row expects some text, so a
        // wrong control name fails the comparison.
        QString actual;
        // findChild() matches type and name together, so a control of another type falls through
        // to the next branch. For rows, mid(4) cuts off "row ": "row 42" gives 42.
        if (control == QLatin1String("port"))
            actual = checkedPort(window);
        else if (control.startsWith(QLatin1String("row ")))
            actual = cellText(window, control.mid(4).toInt());
        else if (auto *edit = window.findChild<QLineEdit *>(control))
            actual = edit->text();
        else if (auto *box = window.findChild<QComboBox *>(control))
            actual = box->currentText();
        else if (auto *spin = window.findChild<QSpinBox *>(control))
            actual = QString::number(spin->value());
        else if (auto *check = window.findChild<QCheckBox *>(control))
            actual = check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        QCOMPARE(actual, shown);
    }

    void currentTimeSetsSampleTimeIndex()
    {
        // 0 is just below the first valid number, 1. Box and index must fall back together, or the
        // sample time shown and the one used would differ.
        writeSettingsFile("[Einstellungen]\nCurrentTime=0\n");
        hmi window;
        QCOMPARE(window.sampleTimeIndex, 1);
        QCOMPARE(window.ui.comboBox_currenttime->currentText(), QStringLiteral("50ms"));
    }

    void saveAndRestoreRoundTrip()
    {
        // SaveSettings() does not write the port, so it is put into the file beforehand. It must
        // survive the save and come back as 7 in the second window.
        writeSettingsFile("[Einstellungen]\nComport=7\n");
        {
            // The block ends this window before the file is read, so anything it still writes
            // while being deleted is included.
            hmi window;
            window.ui.line_PlayStart->setText(QStringLiteral("5"));
            // Unusable text is saved as it stands and refused only at the next start. This field,
            // the upper voltage and row 42 cover that for three kinds of control.
            window.ui.line_PlayStop->setText(QStringLiteral("abc"));
            window.ui.lineFuncMinVolt->setText(QStringLiteral("1.25"));
            window.ui.lineFuncMaxVolt->setText(QStringLiteral("12,5"));
            window.ui.lineFuncStart->setText(QStringLiteral("3"));
            window.ui.lineFuncEnd->setText(QStringLiteral("50"));
            window.ui.comboBox_PlayTime->setCurrentIndex(7);
            window.ui.comboBox_maxCurrent->setCurrentIndex(8);
            window.ui.comboBox_currenttime->setCurrentIndex(3);
            window.voltageModel->item(0, 0)->setText(QStringLiteral("3.30"));
            window.voltageModel->item(42, 0)->setText(QStringLiteral("volts"));
            window.voltageModel->item(99, 0)->setText(QStringLiteral("29.99"));
            window.ui.checkBox_RemoteServe->setChecked(true);
            window.ui.spinBox_RemotePort->setValue(5030);
            window.ui.checkBox_WebServe->setChecked(true);
            window.ui.spinBox_WebPort->setValue(8090);
            window.SaveSettings();
            QCOMPARE(window.sampleTimeIndex, 4);
            QVERIFY(!window.isConnected);
        }

        QSettings stored(settingsPath(), QSettings::IniFormat);
        stored.beginGroup(QStringLiteral("Einstellungen"));
        // The rows take 100 of these keys, and 17 more are read by name below. A setting added to
        // the file changes the number, which must then be raised here.
        QCOMPARE(stored.childKeys().size(), 131); // with the logger's period, stop conditions, remote access, web page
        QCOMPARE(stored.value("Comport").toString(), QStringLiteral("7")); // not written on save
        QCOMPARE(stored.value("Player_EndLine").toString(), QStringLiteral("abc"));
        // The comma has to come back inside one string. Stored without quotes, it would be read as
        // a list, and toString() would give an empty text.
        QCOMPARE(stored.value("Player_FuncMaxVolt").toString(), QStringLiteral("12,5"));
        QCOMPARE(stored.value("PlayerTime").toString(), QStringLiteral("8"));
        QCOMPARE(stored.value("ReaderMaxCurrent").toString(), QStringLiteral("9"));
        QCOMPARE(stored.value("CurrentTime").toString(), QStringLiteral("4"));
        QCOMPARE(stored.value("Player_StartLine").toString(), QStringLiteral("5"));
        QCOMPARE(stored.value("Player_FuncMinVolt").toString(), QStringLiteral("1.25"));
        QCOMPARE(stored.value("Player_FuncStart").toString(), QStringLiteral("3"));
        QCOMPARE(stored.value("Player_FuncEnd").toString(), QStringLiteral("50"));
        QCOMPARE(stored.value("LoggerPeriod").toString(), QStringLiteral("1"));
        QCOMPARE(stored.value("RemoteServe").toString(), QStringLiteral("true"));
        QCOMPARE(stored.value("RemotePort").toString(), QStringLiteral("5030"));
        QCOMPARE(stored.value("RemoteAnyAddress").toString(), QStringLiteral("false"));
        QCOMPARE(stored.value("WebServe").toString(), QStringLiteral("true"));
        QCOMPARE(stored.value("WebPort").toString(), QStringLiteral("8090"));
        QCOMPARE(stored.value("WebWatchOnly").toString(), QStringLiteral("false"));
        // The file holds the cell text letter for letter, so row 0 is still "3.30" and row 42
        // still "volts".
        for (int row = 0; row < 100; ++row) {
            const QString expected = row == 0 ? QStringLiteral("3.30")
                : row == 42                   ? QStringLiteral("volts")
                : row == 99                   ? QStringLiteral("29.99")
                                              : QStringLiteral("0");
            QCOMPARE(stored.value("ArrayValue_" + QString::number(row)).toString(), expected);
        }

        // The second window reads what the first one saved: good values return, while "abc",
        // "12,5" and "volts" give way to 100, 0 and 0. Row 0 now shows "3.3", because the stored
        // text went through a number.
        hmi again;
        QCOMPARE(checkedPort(again), QStringLiteral("radioCOM7"));
        QCOMPARE(again.ui.line_PlayStart->text(), QStringLiteral("5"));
        QCOMPARE(again.ui.line_PlayStop->text(), QStringLiteral("100"));
        QCOMPARE(again.ui.lineFuncMinVolt->text(), QStringLiteral("1.25"));
        QCOMPARE(again.ui.lineFuncMaxVolt->text(), QStringLiteral("0"));
        QCOMPARE(again.ui.lineFuncStart->text(), QStringLiteral("3"));
        QCOMPARE(again.ui.lineFuncEnd->text(), QStringLiteral("50"));
        QCOMPARE(again.ui.comboBox_PlayTime->currentText(), QStringLiteral("10s"));
        QCOMPARE(again.ui.comboBox_maxCurrent->currentText(), QStringLiteral("5A"));
        QCOMPARE(again.ui.comboBox_currenttime->currentText(), QStringLiteral("500ms"));
        QCOMPARE(cellText(again, 0), QStringLiteral("3.3"));
        QCOMPARE(cellText(again, 42), QStringLiteral("0"));
        QCOMPARE(cellText(again, 99), QStringLiteral("29.99"));
    }

    // What a 60 V unit's sequence and filler hold above 30 V comes back at
    // the next start, and Quit writes it back as it was.
    void voltagesAbove30KeptThroughQuit()
    {
        // 60 is the highest voltage kept; restore_data() has 60.5 and 61 just beyond it.
        writeSettingsFile("[Einstellungen]\nArrayValue_0=45.5\nArrayValue_99=60\nPlayer_FuncMinVolt=31.25\n"
                          "Player_FuncMaxVolt=60\n");
        auto window = std::make_unique<hmi>();
        QCOMPARE(cellText(*window, 0), QStringLiteral("45.5"));
        QCOMPARE(cellText(*window, 99), QStringLiteral("60"));
        QCOMPARE(window->ui.lineFuncMinVolt->text(), QStringLiteral("31.25"));
        QCOMPARE(window->ui.lineFuncMaxVolt->text(), QStringLiteral("60"));
        QCOMPARE(runUntil([&] { window->ui.Button_Quit->click(); }), 0);
        // The window goes before the file is checked, so a late write by its destructor would show
        // up in the values below.
        window.reset();

        QSettings stored(settingsPath(), QSettings::IniFormat);
        stored.beginGroup(QStringLiteral("Einstellungen"));
        QCOMPARE(stored.value("ArrayValue_0").toString(), QStringLiteral("45.5"));
        QCOMPARE(stored.value("ArrayValue_99").toString(), QStringLiteral("60"));
        QCOMPARE(stored.value("Player_FuncMinVolt").toString(), QStringLiteral("31.25"));
        QCOMPARE(stored.value("Player_FuncMaxVolt").toString(), QStringLiteral("60"));
    }

    // Quit and closing the window each write the settings once, in one write
    // of the file, and end the loop with 0; the window's end writes nothing
    // more. A window that ends without either writes them as it goes.
    void settingsWrittenOnce_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("Quit") << "Quit";
        QTest::newRow("window closed") << "close";
        QTest::newRow("window deleted") << "delete";
    }

    void settingsWrittenOnce()
    {
        QFETCH(QString, end);
        // Held by pointer so that the test decides when the destructor runs and can count the
        // writes before and after it.
        auto window = std::make_unique<hmi>();
        // Qt's own quit on the last closed window goes by visible windows, so the window has to be
        // shown before close() can end the loop that way.
        window->show();
        window->ui.line_PlayStart->setText(QStringLiteral("17"));
        // Created after the window, so nothing done during its start is counted, and before the
        // action that ends it.
        SettingsFileWrites writes;
        if (end != QLatin1String("delete")) {
            QCOMPARE(runUntil([&] {
                         if (end == QLatin1String("Quit"))
                             window->ui.Button_Quit->click();
                         else
                             window->close();
                     }),
                     0);
            QCOMPARE(writes.count(), 1);
            QVERIFY(readSettingsFile().contains("Player_StartLine=17"));
            // With the file gone, its existence after reset() tells whether the destructor wrote
            // again. Deleting raises no event that the watch listens for, and the folder stays, so
            // the watch remains valid.
            QFile::remove(settingsPath());
        }
        window.reset();
        // count() above has already taken the first write, so Quit and close expect 0 here. The
        // "delete" case skipped that block and must have written exactly once.
        QCOMPARE(writes.count(), end == QLatin1String("delete") ? 1 : 0);
        QCOMPARE(QFile::exists(settingsPath()), end == QLatin1String("delete"));
    }

    // The status line lies below the form, which keeps its size and places.
    void statusLineBelowTheForm()
    {
        hmi window;
        window.show();
        // Geometry is final only after the layout has run for a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.width(), 752);
        QCOMPARE(window.centralWidget()->geometry(), QRect(0, 0, 752, 580));
        QVERIFY(window.statusBar()->isVisible());
        QCOMPARE(window.statusBar()->geometry().top(), 580);
        // QRect::bottom() is the last line inside the rectangle, hence the height less one.
        QCOMPARE(window.statusBar()->geometry().bottom(), window.height() - 1);
        QCOMPARE(window.ui.tabWidget->geometry(), QRect(10, 90, 731, 481));
    }

    // A damaged, unreadable or unwritable settings file never stops the program:
    // it starts with values inside their ranges and ends normally.
    void damagedSettings_data()
    {
        QTest::addColumn<QString>("damage");
        // True where no stored value can be used, so each control checked must show its fallback.
        // The truncated file still holds good lines at its start and is checked for ranges only.
        QTest::addColumn<bool>("fallbacksOnly");
        QTest::newRow("garbage") << "garbage" << true;
        QTest::newRow("binary") << "binary" << true;
        QTest::newRow("truncated") << "truncated" << false;
        QTest::newRow("mode 000") << "mode000" << true;
        QTest::newRow("file is a folder") << "folder" << true;
        QTest::newRow("folder cannot be made") << "unwritable" << true;
    }

    // A file that cannot be written is said when Quit writes it (see the
    // file faults' test); "Quit anyway" ends the program as Quit does.

    void damagedSettings()
    {
        QFETCH(QString, damage);
        QFETCH(bool, fallbacksOnly);

        QByteArray full = "[Einstellungen]\nComport=5\nPlayer_StartLine=20\nPlayer_EndLine=80\n";
        for (int row = 0; row < 100; ++row)
            full += "ArrayValue_" + QByteArray::number(row) + "=12.5\n";

        if (damage == QLatin1String("garbage")) {
            writeSettingsFile("=]]][[[ \\\\\\ \"\"\"\n==\n[Einstellungen\nComport\n\\x\n");
        } else if (damage == QLatin1String("binary")) {
            QByteArray bytes;
            // 167 is odd, so the formula passes through all 256 byte values before it repeats, 16
            // times in 4096 bytes. It starts 13, 180, 91 and is the same on each run.
            for (int i = 0; i < 4096; ++i)
                bytes += char((i * 167 + 13) % 256);
            writeSettingsFile(bytes);
        } else if (damage == QLatin1String("truncated")) {
            // The text has 1954 bytes, so 980 are kept. That is the header with three settings (64
            // bytes), rows 0 to 47, and a last line ending at "ArrayValue_48=" with its value
            // missing.
            writeSettingsFile(full.left(full.size() / 2 + 3));
        } else if (damage == QLatin1String("mode000")) {
            // Values out of range, so the result is the same when the file can be
            // read after all (as root).
            writeSettingsFile("[Einstellungen]\nComport=99\nPlayer_StartLine=0\nPlayer_EndLine=0\n");
            // An empty set of permissions is mode 000. removeSettings() gives the owner access
            // again afterwards.
            QFile::setPermissions(settingsPath(), QFileDevice::Permissions());
        } else if (damage == QLatin1String("folder")) {
            // Makes a directory with the name of the settings file, so it can be neither read nor
            // replaced as a file.
            QDir().mkpath(settingsPath());
        } else if (damage == QLatin1String("unwritable")) {
            // init() has removed the folder, so its name is free for a plain file. While that
            // stands there, no folder can be made and no settings file inside it.
            QFile blocker(settingsFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        auto window = std::make_unique<hmi>();
        // One match means exactly one checked button, since checkedPort() joins the names of all
        // of them.
        QCOMPARE(checkedPort(*window).count(QLatin1String("radioCOM")), 1);
        QVERIFY(window->comPort >= 1 && window->comPort <= 16);
        // toInt() gives 0 for text that is no number, and that fails the lower limit below.
        const int start = window->ui.line_PlayStart->text().toInt();
        const int end = window->ui.line_PlayStop->text().toInt();
        QVERIFY(start >= 1 && start <= 100);
        QVERIFY(end >= 1 && end <= 100);
        for (int row = 0; row < 100; ++row) {
            const double cell = cellText(*window, row).toDouble();
            QVERIFY(cell >= 0.0 && cell <= 60.0);
        }
        if (fallbacksOnly) {
            QCOMPARE(checkedPort(*window), QStringLiteral("radioCOM1"));
            QCOMPARE(window->ui.line_PlayStart->text(), QStringLiteral("1"));
            QCOMPARE(window->ui.line_PlayStop->text(), QStringLiteral("100"));
            QCOMPARE(cellText(*window, 50), QStringLiteral("0"));
        }
        // Root writes a file of mode 000 all the same.
        const bool writable = damage != QLatin1String("folder") && damage != QLatin1String("unwritable")
            && (damage != QLatin1String("mode000") || QFileInfo(settingsPath()).isWritable());
        // Must exist before Quit is clicked: an unanswered message box would hold up the loop. The
        // answer is used only if the window asks.
        BoxAnswerer boxes;
        boxes.answers = QStringList{"Quit anyway"};
        QCOMPARE(runUntil([&] { window->ui.Button_Quit->click(); }), 0);
        window.reset();
        // Compared after the window is gone, so a second box from its destructor would be noticed.
        // An unwritable file must be reported exactly once, a writable one not at all.
        QCOMPARE(boxes.texts(), writable ? QStringList() : QStringList{"Can not save settings!"});
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc code has to be included
// here, after the class it refers to.
VOLTIQON_TEST_MAIN(WindowTest)
#include "tst_window.moc"
