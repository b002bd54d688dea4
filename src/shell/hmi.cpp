#include "shell/hmi.h"

#include "core/link/linehold.h"
#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/remote/remoteserver.h"
#include "core/sequences/fileio.h"
#include "core/sequences/logrun.h"
#include "core/settings/choices.h"
#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "core/text/messages.h"
#include "core/text/numbertext.h"
#include "core/web/webserver.h"
#include "panel/qled.h"
#include "sequences/logplot.h"
#include "sequences/plot.h"
#include "shell/displaycolours.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <qwt_knob.h>

#include <cstdio>

namespace {

// Fills a list that the form leaves empty; an item's data is its number.
template <typename Value, std::size_t N>
void appendNumberedItems(QComboBox *box, const ChoiceItem<Value> (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        box->addItem(QString::fromLatin1(table[i].text), static_cast<int>(i + 1));
}

// The digit colour and background hold in every colour group: with several
// supplies one window is always unfocused, and the style's inactive colours
// would show light digits on a light ground there.
void styleLcd(QLCDNumber *lcd, const QColor &digits)
{
    QPalette palette = lcd->palette();
    palette.setColor(QPalette::WindowText, digits);
    palette.setColor(QPalette::Window, Qt::black);
    lcd->setPalette(palette);
    lcd->setAutoFillBackground(true);
    lcd->setSmallDecimalPoint(true);
    lcd->setSegmentStyle(QLCDNumber::Flat);
}

QwtKnob *makeKnob(QWidget *group)
{
    auto *knob = new QwtKnob(group);
    knob->setGeometry(35, 35, 250, 250);
    knob->setKnobStyle(QwtKnob::Styled);
    knob->setMarkerStyle(QwtKnob::Triangle);
    return knob;
}

// The small display in the knob's centre.
QLCDNumber *makeKnobDisplay(QwtKnob *knob, const QColor &digits)
{
    auto *lcd = new QLCDNumber(knob);
    lcd->setGeometry(95, 95, 60, 60);
    lcd->setDigitCount(3);
    styleLcd(lcd, digits);
    return lcd;
}

} // namespace

hmi::hmi(QWidget *parent, Qt::WindowFlags flags)
    : hmi(QString(), parent, flags)
{ }

hmi::hmi(const QString &port, QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , windowPort(port)
{
    ui.setupUi(this);
    config = windowPort.isEmpty() ? new ConfigVar : new ConfigVar(windowPort);
    // The link goes to a thread of its own, which owns it from then on. Where
    // the work runs inline (the tests of the window's own logic), it is made
    // with the window's own parent; without one the window's line deletes it.
    serial = new SerialHandler(LineWorker::inlineWork() ? parent : nullptr);
    line = new LineWorker(serial);
    // Creates "SupplyData" in the working directory when it is missing.
    fileIO = new FileIO;

    connectControls();
    restoreFields();
    startTimers();
    styleDisplays();
    setUpRecorder();
    setUpLogger();
    setUpVoltageTable();
    setUpKnobs();
    setUpStatusLine();
    setUpRemote();
    setUpWeb();
    outputOn = false;
    showOnOffButton(outputOn);
    setUpPortChoice();
}

// Every button, box and check box to its slot, in the order of the slot table.
void hmi::connectControls()
{
    connect(ui.Button_Quit, SIGNAL(clicked()), this, SLOT(Button_Quit()));
    connect(ui.Button_Connect, SIGNAL(clicked()), this, SLOT(Button_Connect()));
    connect(ui.Button_ID, SIGNAL(clicked()), this, SLOT(Button_ID()));
    connect(ui.Button_Voltage, SIGNAL(clicked()), this, SLOT(Button_Voltage()));
    connect(ui.Button_Current, SIGNAL(clicked()), this, SLOT(Button_Current()));
    connect(ui.Button_GetVoltage, SIGNAL(clicked()), this, SLOT(Button_ReadVoltage()));
    connect(ui.Button_GetCurrent, SIGNAL(clicked()), this, SLOT(Button_ReadCurrent()));
    connect(ui.Button_Status, SIGNAL(clicked()), this, SLOT(Button_ReadStatus()));
    connect(ui.Button_OutOn, SIGNAL(clicked()), this, SLOT(Button_OutputOn()));
    connect(ui.Button_OutOff, SIGNAL(clicked()), this, SLOT(Button_OutputOff()));
    connect(ui.Button_Draw, SIGNAL(clicked()), this, SLOT(Button_Draw()));
    connect(ui.Button_Save, SIGNAL(clicked()), this, SLOT(SaveCurrent()));
    connect(ui.Button_VoltPlayRun, SIGNAL(clicked()), this, SLOT(VoltPlayRun()));
    connect(ui.Button_VoltPlayStop, SIGNAL(clicked()), this, SLOT(VoltPlayStop()));
    connect(ui.Button_FillClearAll, SIGNAL(clicked()), this, SLOT(Button_FillClear()));
    connect(ui.Button_FillSetMin, SIGNAL(clicked()), this, SLOT(Button_SetToMin()));
    connect(ui.Button_FillSetMax, SIGNAL(clicked()), this, SLOT(Button_SetToMax()));
    connect(ui.Button_FillUpRamp, SIGNAL(clicked()), this, SLOT(Button_SetFillUp()));
    connect(ui.Button_FillDownRamp, SIGNAL(clicked()), this, SLOT(Button_SetFillDown()));
    connect(ui.Button_FillSin, SIGNAL(clicked()), this, SLOT(Button_FillSinus()));
    connect(ui.checkBox_Output, SIGNAL(toggled(bool)), this, SLOT(Checkbox_Output()));
    connect(ui.Button_LowVolt, SIGNAL(clicked()), this, SLOT(Button_Dial_LowVolt()));
    connect(ui.Button_MidVolt, SIGNAL(clicked()), this, SLOT(Button_Dial_MidVolt()));
    connect(ui.Button_HighVolt, SIGNAL(clicked()), this, SLOT(Button_Dial_HighVolt()));
    connect(ui.Button_3V, SIGNAL(clicked()), this, SLOT(Button_3Volt()));
    connect(ui.Button_5V, SIGNAL(clicked()), this, SLOT(Button_5Volt()));
    connect(ui.Button_12V, SIGNAL(clicked()), this, SLOT(Button_12Volt()));
    connect(ui.Button_15V, SIGNAL(clicked()), this, SLOT(Button_15Volt()));
    connect(ui.Button_24V, SIGNAL(clicked()), this, SLOT(Button_24Volt()));
    connect(ui.Button_LowAmpere, SIGNAL(clicked()), this, SLOT(Button_Dial_LowAmpere()));
    connect(ui.Button_MidAmpere, SIGNAL(clicked()), this, SLOT(Button_Dial_MidAmpere()));
    connect(ui.Button_HighAmpere, SIGNAL(clicked()), this, SLOT(Button_Dial_HighAmpere()));
    connect(ui.Button_10mA, SIGNAL(clicked()), this, SLOT(Button_10mA()));
    connect(ui.Button_50mA, SIGNAL(clicked()), this, SLOT(Button_50mA()));
    connect(ui.Button_100mA, SIGNAL(clicked()), this, SLOT(Button_100mA()));
    connect(ui.Button_500mA, SIGNAL(clicked()), this, SLOT(Button_500mA()));
    connect(ui.Button_2A, SIGNAL(clicked()), this, SLOT(Button_2A()));
    connect(ui.Button_OnOff, SIGNAL(clicked()), this, SLOT(Button_OnOFF()));
    connect(ui.Button_VoltSaver, SIGNAL(clicked()), this, SLOT(Button_SaveData()));
    connect(ui.Button_VoltReader, SIGNAL(clicked()), this, SLOT(Button_ReadData()));
    // clicked, not toggled: only the user's click sends, never the status shown.
    connect(ui.checkBox_OVP, SIGNAL(clicked()), this, SLOT(Checkbox_OVP()));
    connect(ui.checkBox_OCP, SIGNAL(clicked()), this, SLOT(Checkbox_OCP()));
    connect(ui.checkBox_Beep, SIGNAL(clicked()), this, SLOT(Checkbox_Beep()));
    connect(ui.Button_M1, SIGNAL(clicked()), this, SLOT(Button_RecallM1()));
    connect(ui.Button_M2, SIGNAL(clicked()), this, SLOT(Button_RecallM2()));
    connect(ui.Button_M3, SIGNAL(clicked()), this, SLOT(Button_RecallM3()));
    connect(ui.Button_M4, SIGNAL(clicked()), this, SLOT(Button_RecallM4()));
    connect(ui.Button_M5, SIGNAL(clicked()), this, SLOT(Button_RecallM5()));
    connect(ui.Button_SaveM1, SIGNAL(clicked()), this, SLOT(Button_SaveM1()));
    connect(ui.Button_SaveM2, SIGNAL(clicked()), this, SLOT(Button_SaveM2()));
    connect(ui.Button_SaveM3, SIGNAL(clicked()), this, SLOT(Button_SaveM3()));
    connect(ui.Button_SaveM4, SIGNAL(clicked()), this, SLOT(Button_SaveM4()));
    connect(ui.Button_SaveM5, SIGNAL(clicked()), this, SLOT(Button_SaveM5()));
    connect(ui.Button_LogStart, SIGNAL(clicked()), this, SLOT(Button_LogStart()));
    connect(ui.Button_LogStop, SIGNAL(clicked()), this, SLOT(Button_LogStop()));
    connect(ui.Button_LogStopWhen, SIGNAL(clicked()), this, SLOT(Button_LogStopWhen()));
}

// The port, the player's and the filler's fields and the choice boxes as the
// last session left them.
void hmi::restoreFields()
{
    comPort = restoreValue(setting::Comport, readSetting(setting::Comport.key));
    ui.line_PlayStart->setText(restoredText(setting::PlayerStartLine, readSetting(setting::PlayerStartLine.key)));
    ui.line_PlayStop->setText(restoredText(setting::PlayerEndLine, readSetting(setting::PlayerEndLine.key)));
    ui.lineFuncMinVolt->setText(restoredText(setting::FuncMinVolt, readSetting(setting::FuncMinVolt.key)));
    ui.lineFuncMaxVolt->setText(restoredText(setting::FuncMaxVolt, readSetting(setting::FuncMaxVolt.key)));
    ui.lineFuncStart->setText(restoredText(setting::FuncStart, readSetting(setting::FuncStart.key)));
    ui.lineFuncEnd->setText(restoredText(setting::FuncEnd, readSetting(setting::FuncEnd.key)));

    appendNumberedItems(ui.comboBox_PlayTime, timeChoices);
    ui.comboBox_PlayTime->setCurrentIndex(restoreValue(setting::PlayerTime, readSetting(setting::PlayerTime.key)) - 1);
    appendNumberedItems(ui.comboBox_maxCurrent, maxCurrentChoices);
    ui.comboBox_maxCurrent->setCurrentIndex(
        restoreValue(setting::ReaderMaxCurrent, readSetting(setting::ReaderMaxCurrent.key)) - 1);

    findChild<QRadioButton *>(QStringLiteral("radioCOM%1").arg(comPort))->setChecked(true);
}

void hmi::startTimers()
{
    screenTimer = new QTimer(this);
    screenTimer->setInterval(500);
    connect(screenTimer, SIGNAL(timeout()), this, SLOT(UpdateScreen()));
    screenTimer->start(500);
    // The player and the recorder keep time to the millisecond; a coarse timer
    // may fire up to 5 % late.
    currentTimer = new QTimer(this);
    currentTimer->setTimerType(Qt::PreciseTimer);
    connect(currentTimer, SIGNAL(timeout()), this, SLOT(DoCurrent()));
    playTimer = new QTimer(this);
    playTimer->setTimerType(Qt::PreciseTimer);
    connect(playTimer, SIGNAL(timeout()), this, SLOT(PlayVoltage()));
    lineHold = std::make_unique<LineHold>(*playTimer, *currentTimer);
}

// The large displays in the colours the charts use, and the lamp.
void hmi::styleDisplays()
{
    styleLcd(ui.lcdVoltage, voltageColour);
    styleLcd(ui.lcdCurrent, currentColour);
    styleLcd(ui.lcdCounter, Qt::green);
    styleLcd(ui.lcdPlayCounter, Qt::white);

    // On the window itself, above the central widget, between Connect and the on/off button.
    led = new QLed(this);
    led->setGeometry(130, 15, 30, 30);
    led->setRed();
    led->setChecked(true);
    ledBlink = true;
}

void hmi::setUpRecorder()
{
    plot = new Plot(ui.groupBox_2);
    plot->SetupPlot();

    appendNumberedItems(ui.comboBox_currenttime, timeChoices);
    sampleTimeIndex = restoreValue(setting::CurrentTime, readSetting(setting::CurrentTime.key));
    ui.comboBox_currenttime->setCurrentIndex(sampleTimeIndex - 1);
}

void hmi::setUpLogger()
{
    appendNumberedItems(ui.comboBox_LogPeriod, logPeriodChoices);
    ui.comboBox_LogPeriod->setCurrentIndex(restoreValue(setting::LoggerPeriod, readSetting(setting::LoggerPeriod.key))
                                           - 1);
    // One sample at a time: each tick takes a sample and sets the next.
    logTimer = new QTimer(this);
    logTimer->setTimerType(Qt::PreciseTimer);
    logTimer->setSingleShot(true);
    connect(logTimer, SIGNAL(timeout()), this, SLOT(TakeLogSample()));
    logPlot = new LogPlot(ui.tab_Logger);
    logPlot->setGeometry(20, 20, 691, 331);
    logStops = restoreStopConditions([this](const char *key) { return readSetting(key); });
    showLogSums();
}

// The table's rows as the last session left them.
void hmi::setUpVoltageTable()
{
    voltageModel = new QStandardItemModel(setting::TableRows, 1, this);
    voltageModel->setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("Voltage")));
    for (int row = 0; row < setting::TableRows; ++row) {
        const QString stored = readSetting(tableCellKey(row).constData());
        voltageModel->setItem(row, 0, new QStandardItem(restoredText(setting::TableCell, stored)));
    }
    ui.tableView_Voltage->setModel(voltageModel);
}

void hmi::setUpKnobs()
{
    // The knobs are ranged before their changes are connected, so ranging sends nothing.
    voltKnob = makeKnob(ui.groupBox_8);
    lcdVoltKnob = makeKnobDisplay(voltKnob, voltageColour);
    Config_VoltDial(MidVolt);
    connect(voltKnob, SIGNAL(valueChanged(double)), this, SLOT(Dial_VoltChanged(double)));
    ampereKnob = makeKnob(ui.groupBox_9);
    lcdAmpereKnob = makeKnobDisplay(ampereKnob, currentColour);
    Config_AmpereDial(MidAmpere);
    connect(ampereKnob, SIGNAL(valueChanged(double)), this, SLOT(Dial_AmpereChanged(double)));
    // Before any unit has told its identity, the top ranges span what the
    // link would send to one: not the classic unit's 5 A.
    showSetLimits();
}

// Below the form, which keeps its size and places: the window grows by the
// status line's height.
void hmi::setUpStatusLine()
{
    statusBar()->setSizeGripEnabled(false);
    resize(width(), height() + statusBar()->sizeHint().height());
}

void hmi::sayInStatusLine(const QString &text)
{
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

// The line, the settings store and the data files have no parent; they go
// last, after the settings are saved. The line runs what is still queued
// before its thread ends; outcomes that had not come back are dropped. The settings are written here only when the
// session did not end by Quit, the window's close or a signal, which wrote them.
hmi::~hmi()
{
    saveForEnd(false);
    delete line;
    delete fileIO;
    delete config;
}

bool hmi::SaveSettings(QString *problem)
{
    // A play, a recording and a log end as their own Stop ends them before
    // anything can ask: nothing goes on sending under a box about the
    // settings.
    if (lineHold->playing()) {
        playTimer->stop();
        line->run(
            this, [](SupplyLink &link) { link.SetVoltage(0.0); }, [] {});
        unmarkPlayRows();
    }
    currentTimer->stop();
    stopLogging();
    isConnected = false;
    // What was asked of the supply reaches it before the session ends.
    line->finish();
    remoteServer->closeTcp();
    remoteServer->closeLocal();
    webServer->close();
    // One write of the settings file for the whole save, not one per key.
    ConfigVar::Batch batch(config);

    const auto saveChoice = [this](const setting::Choice &rule, const QComboBox *box) {
        config->WriteSetting(rule.key, QString::number(box->currentIndex() + 1));
    };
    const auto saveField
        = [this](const auto &rule, const QLineEdit *line) { config->WriteSetting(rule.key, line->text()); };

    saveChoice(setting::ReaderMaxCurrent, ui.comboBox_maxCurrent);
    sampleTimeIndex = ui.comboBox_currenttime->currentIndex() + 1;
    saveChoice(setting::CurrentTime, ui.comboBox_currenttime);
    saveField(setting::PlayerStartLine, ui.line_PlayStart);
    saveField(setting::PlayerEndLine, ui.line_PlayStop);
    saveChoice(setting::PlayerTime, ui.comboBox_PlayTime);
    saveChoice(setting::LoggerPeriod, ui.comboBox_LogPeriod);
    saveField(setting::FuncStart, ui.lineFuncStart);
    saveField(setting::FuncEnd, ui.lineFuncEnd);
    saveField(setting::FuncMinVolt, ui.lineFuncMinVolt);
    saveField(setting::FuncMaxVolt, ui.lineFuncMaxVolt);
    config->WriteSetting(setting::RemoteServe, storedFlag(ui.checkBox_RemoteServe->isChecked()));
    config->WriteSetting(setting::RemotePort.key, QString::number(ui.spinBox_RemotePort->value()));
    config->WriteSetting(setting::RemoteAnyAddress, storedFlag(ui.checkBox_RemoteAnyAddress->isChecked()));
    config->WriteSetting(setting::WebServe, storedFlag(ui.checkBox_WebServe->isChecked()));
    config->WriteSetting(setting::WebPort.key, QString::number(ui.spinBox_WebPort->value()));
    config->WriteSetting(setting::WebWatchOnly, storedFlag(ui.checkBox_WebWatchOnly->isChecked()));
    for (const auto &stored : stopConditionSettings(logStops))
        config->WriteSetting(stored.first, stored.second);
    for (int row = 0; row < setting::TableRows; ++row) {
        const QString text = voltageModel->data(voltageModel->index(row, 0)).toString();
        config->WriteSetting(tableCellKey(row).constData(), text);
    }
    return batch.commit(problem);
}

void hmi::Button_Quit()
{
    saveForEnd(true);
    QCoreApplication::quit();
}

void hmi::closeEvent(QCloseEvent *event)
{
    saveForEnd(true);
    event->accept();
}

void hmi::endOnSignal()
{
    saveForEnd(false);
    QCoreApplication::quit();
}

// A signal that comes while the box asks ends the session there: its own
// try has then settled the settings, and the box's answer no longer counts.
void hmi::saveForEnd(bool canAsk)
{
    while (!lineHold->endSettled()) {
        QString problem;
        if (SaveSettings(&problem))
            break;
        if (!canAsk) {
            std::fprintf(stderr, "voltiqon: %s %s\n", message::CanNotSaveSettings, qPrintable(problem));
            break;
        }
        if (!askRetrySaving(problem))
            break;
    }
    lineHold->settleEnd();
}

// Only "Retry" tries again; the box has no other way out than its two
// buttons, and a box closed otherwise lets the settings go.
bool hmi::askRetrySaving(const QString &problem)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), QString::fromLatin1(message::CanNotSaveSettings),
                    QMessageBox::Retry, this);
    box.setInformativeText(problem);
    box.addButton(QStringLiteral("Quit anyway"), QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Retry);
    box.exec();
    return !lineHold->endSettled() && box.clickedButton() == box.button(QMessageBox::Retry);
}

void hmi::showError(const char *text)
{
    QMessageBox::information(this, QStringLiteral("Error"), QString::fromLatin1(text), QMessageBox::Ok);
}

QString hmi::readSetting(const char *key)
{
    QString text;
    config->ReadSetting(key, &text);
    return text;
}
