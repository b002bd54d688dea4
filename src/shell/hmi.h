// The main window and sole controller of the program.
//
// hmi is one class whose members are defined by subsystem:
//   src/shell/hmi.cpp                  construction, destructor, SaveSettings, Button_Quit, and the
//                                      other ends: the window closed, a termination signal
//   src/link/connection.cpp            connecting and the live status: Button_Connect, UpdateScreen,
//                                      the poll's gate, the unit shown
//   src/link/portchoice.cpp            the ports the machine has on the Config tab, and the title of a
//                                      window on a port of its own
//   src/link/commandpanel.cpp          the Test tab's command buttons and the two output switches
//   src/sequences/currentrecorder.cpp  the current recorder: Button_Draw, DoCurrent, SaveCurrent
//   src/sequences/voltageplayer.cpp    the voltage player: VoltPlayRun, PlayVoltage, VoltPlayStop
//   src/sequences/voltagetable.cpp     the voltage table's function filler
//   src/sequences/sequencefiles.cpp    the voltage table's files: Button_SaveData, Button_ReadData
//   src/link/supplyfunctions.cpp       protections, beeper and memories on the Test tab
//   src/sequences/logger.cpp           the logger: Button_LogStart, TakeLogSample, Button_LogStop,
//                                      Button_LogStopWhen
//   src/panel/voltageknob.cpp          the voltage knob: Config_VoltDial, its range and preset slots
//   src/panel/currentknob.cpp          the current knob: Config_AmpereDial, its range and preset slots
//   src/panel/knobs.cpp                what the two knobs share: a turn, a preset, a set value's way
//                                      to the supply
//   src/link/remoteaccess.cpp          the instrument server: its Config tab group, and what a client
//                                      set shown on the knobs, displays and switches
//   src/link/webaccess.cpp             the web page and the metrics: their Config tab group, and the
//                                      window's figures handed to the page
//
// Slots are declared in the order of the slot table; that order is the
// meta-object order.
#pragma once

#include "core/link/commandtext.h"
#include "core/link/setlimits.h"
#include "core/panel/knobranges.h"
#include "core/sequences/stopconditions.h"
#include "shell/ui/mainwindow.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConfigVar;
class QCheckBox;
class QCloseEvent;
class FileIO;
class QLCDNumber;
class QLed;
class QwtKnob;
class LineHold;
class LineWorker;
class SerialHandler;
class SupplyLink;
class QStandardItemModel;
class QTimer;

class LinkInstrument;
class LogPlot;
class LogRun;
struct LogStep;
class Plot;
class PollPaused;
class RemoteServer;
class WebServer;
struct WebFigures;
struct RowSpan;
struct KnobTarget;

class hmi : public QMainWindow
{
    Q_OBJECT

public:
    explicit hmi(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // A window on a port of its own: it keeps its settings in a file named
    // after the port, names the port and the unit in its title, and opens the
    // port at start as Connect does.
    explicit hmi(const QString &port, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~hmi() override;

    // Writes every setting but the port choice, in one write of the file; also
    // ends all talk to the supply and a running log. False when the file
    // could not be written (it then stays as it was), with the file and the
    // system's reason in problem.
    bool SaveSettings(QString *problem = nullptr);
    // A termination signal ends the session as Quit does, with no box to
    // answer: a failed write of the settings is said on standard error.
    void endOnSignal();
    // The poll's gate, one rule over what runs at this moment: open while
    // connected and nothing else holds the line (a play, a recording, a log,
    // or a button's exchange with its box); the line's holder keeps the rule.
    bool screenUpdateAllowed() const;
    // Sets the voltage knob's scale, steps and display digits for a range.
    void Config_VoltDial(VoltDialerType mode);

    // The window's state is open to the tests, which drive and inspect it the
    // way the slots do. The link lives on the line's own thread: the window
    // talks to the supply only through line->run() (Connect's open through
    // line->runOnPort()) and reads the link only through line->view().
    SerialHandler *serial = nullptr;
    LineWorker *line = nullptr;
    Ui::MainWindow ui;
    ConfigVar *config = nullptr;
    QTimer *screenTimer = nullptr;
    QTimer *currentTimer = nullptr;
    QTimer *playTimer = nullptr;
    QwtKnob *voltKnob = nullptr;
    QwtKnob *ampereKnob = nullptr;
    QLCDNumber *lcdVoltKnob = nullptr;
    QLCDNumber *lcdAmpereKnob = nullptr;
    bool autoRangePending = true;
    bool outputOn = false;
    QLed *led = nullptr;
    Plot *plot = nullptr;
    FileIO *fileIO = nullptr;
    QStandardItemModel *voltageModel = nullptr;
    int voltDialMode = MidVolt;
    int ampereDialMode = MidAmpere;
    int comPort = 1;
    bool isConnected = false;
    bool ledBlink = true;
    int sampleTimeIndex = 1;
    int sampleCount = 0;
    int saveCount = 0;
    int playIndex = 0;
    // The logger: its timer, its chart, while it logs its run, and the
    // conditions that end the next run by itself.
    QTimer *logTimer = nullptr;
    LogPlot *logPlot = nullptr;
    std::unique_ptr<LogRun> logRun;
    StopConditions logStops;
    // The supply as an instrument for other programs: on the local socket
    // while connected, and on TCP when chosen in the Config tab.
    LinkInstrument *remoteInstrument = nullptr;
    RemoteServer *remoteServer = nullptr;
    // The web page and the metrics, on the same instrument and turns.
    WebServer *webServer = nullptr;

public slots:
    // src/shell/hmi.cpp
    void Button_Quit();

    // src/link/connection.cpp
    void Button_Connect();

    // src/link/commandpanel.cpp
    void Button_ID();

    // src/link/connection.cpp
    void UpdateScreen();

    // src/link/commandpanel.cpp
    void Button_Voltage();
    void Button_Current();
    void Button_ReadVoltage();
    void Button_ReadCurrent();
    void Button_ReadStatus();
    void Button_OutputOn();
    void Button_OutputOff();

    // src/sequences/currentrecorder.cpp
    void Button_Draw();
    void DoCurrent();
    void SaveCurrent();

    // src/sequences/voltageplayer.cpp
    void VoltPlayRun();
    void PlayVoltage();
    void VoltPlayStop();

    // src/sequences/voltagetable.cpp
    void Button_FillClear();
    void Button_SetToMin();
    void Button_SetToMax();
    void Button_SetFillUp();
    void Button_SetFillDown();
    void Button_FillSinus();

    // src/link/commandpanel.cpp
    void Checkbox_Output();

    // src/panel/voltageknob.cpp
    void Button_Dial_LowVolt();
    void Button_Dial_MidVolt();
    void Button_Dial_HighVolt();
    void Dial_VoltChanged(double position);
    void Button_3Volt();
    void Button_5Volt();
    void Button_12Volt();
    void Button_15Volt();
    void Button_24Volt();

    // src/panel/currentknob.cpp
    void Dial_AmpereChanged(double position);
    void Config_AmpereDial(AmpereDialerType DialerMode);
    void Button_Dial_LowAmpere();
    void Button_Dial_MidAmpere();
    void Button_Dial_HighAmpere();

    // src/link/commandpanel.cpp
    void Button_OnOFF();

    // src/panel/currentknob.cpp
    void Button_10mA();
    void Button_50mA();
    void Button_100mA();
    void Button_500mA();
    void Button_2A();

    // src/sequences/sequencefiles.cpp
    void Button_SaveData();
    void Button_ReadData();

    // src/link/supplyfunctions.cpp
    void Checkbox_OVP();
    void Checkbox_OCP();
    void Checkbox_Beep();
    void Button_RecallM1();
    void Button_RecallM2();
    void Button_RecallM3();
    void Button_RecallM4();
    void Button_RecallM5();
    void Button_SaveM1();
    void Button_SaveM2();
    void Button_SaveM3();
    void Button_SaveM4();
    void Button_SaveM5();

    // src/sequences/logger.cpp
    void Button_LogStart();
    void TakeLogSample();
    void Button_LogStop();
    void Button_LogStopWhen();

    // src/link/remoteaccess.cpp
    void Checkbox_RemoteServe();
    void Checkbox_RemoteAnyAddress();
    void RemotePortChanged();
    void RemoteClientsChanged(int count);
    void RemoteClientRefused(const QString &peer);
    void RemoteVoltageSet(double volts);
    void RemoteCurrentSet(double amps);
    void RemoteSwitchSet(SupplySwitch which, bool on);
    void RemoteMemoryRecalled();
    void RemoteReset();

    // src/link/webaccess.cpp
    void Checkbox_WebServe();
    void Checkbox_WebWatchOnly();
    void WebPortChanged();
    void WebViewersChanged(int count);

protected:
    // Closing the window ends the session as Quit does.
    void closeEvent(QCloseEvent *event) override;

private:
    // A knob turned fast: the set under way, and the latest value turned to
    // meanwhile, which alone is sent once the set under way is done.
    struct KnobSend
    {
        bool inFlight = false;
        std::optional<double> latest;
        bool asText = false;
    };

    QString readSetting(const char *key);
    // The modal information box titled "Error" with a single OK button.
    void showError(const char *text);
    // The supply's functions: one switched, the boxes set from its status, a
    // memory stored or recalled. Each holds the poll off the line while it talks.
    void switchFunction(QCheckBox *box, SupplySwitch which);
    void showFunctionStates(std::optional<unsigned char> status);
    void saveMemory(int number);
    void recallMemory(int number);
    void showLogSteps(const std::vector<LogStep> &steps);
    // Ends the log with its file complete, and says why it ended and what it
    // reached; the output off, when the run switched it off.
    void stopLogging(const LogStep *last = nullptr);
    void showLogStatus();
    void showLogSums();
    // The unit the link speaks to: its model on the Config tab, what may be
    // set now on the knobs' top ranges and their captions.
    void showUnit();
    void showSetLimits();
    // Shows the unit when it is not the one shown: the link may have
    // identified the unit anew within any exchange (a replug, a silent unit
    // back), and the window follows at once.
    void followUnit();
    // Dashes on the large displays where no reading came, and the red lamp.
    void showNoReading();
    // A poll's outcome: the readings, or dashes and the red lamp.
    void showPoll(bool identified, std::optional<double> volts, std::optional<double> amps);
    // The lamp after what a log, a recording or a play asked while the poll
    // is off the line: green with an answer, blinking when asked to; red and
    // lit without one.
    void showSupplyLamp(bool answered, bool blink);
    // The constructor's parts, in the order the window needs them.
    void connectControls();
    void restoreFields();
    void startTimers();
    void styleDisplays();
    void setUpRecorder();
    void setUpLogger();
    void setUpVoltageTable();
    void setUpKnobs();
    void setUpStatusLine();
    void setUpRemote();
    // The instrument server after a Connect: the local socket for the port
    // opened, and TCP as the Config tab chooses.
    void serveRemote();
    void listenRemoteTcp();
    // A client's work (a SCPI line's command, the page's read or set) queued
    // with the window's own exchanges on the line's thread.
    void runClientWork(std::function<void()> work, std::function<void()> done);
    void setUpWeb();
    // The page follows the group's choices while connected.
    void listenWeb();
    // The window's own figures for the page, each stamped now; change sets
    // them, the page gets them at once.
    void showOnWeb(const std::function<void(WebFigures &)> &change);
    // Set values the supply holds now on the knobs and the large displays,
    // each knob in the range that shows it; nothing is sent.
    void showSetVoltage(double volts);
    void showSetCurrent(double amps);
    // The "Found:" list: filled with the ports the machine has, the choice
    // kept; a choice there and a port button exclude each other.
    void setUpPortChoice();
    void refreshFoundPorts();
    void chooseFoundPort(const QString &path);
    // The path chosen in the list; empty while a port button is the choice.
    QString foundPortChosen() const;
    void showWindowTitle();
    // The status line, where what the knobs, presets and the player did not
    // send is said, until the next value a knob or a preset sends; an empty
    // text clears it.
    void sayInStatusLine(const QString &text);
    // The session's end, once: the settings written, and while they cannot
    // be, "Retry" or "Quit anyway" asked when someone can answer, standard
    // error told when not.
    void saveForEnd(bool canAsk);
    bool askRetrySaving(const QString &problem);
    // Says "No connected device!" when nothing is connected.
    bool connectedOrSay();
    // A Test tab button's one exchange, when connected: work on the line's
    // thread, then show(outcome) once the window follows the unit.
    template <typename Work, typename Show>
    void testTabExchange(Work work, Show show);
    // Caption and colour name what the next click does: "OFF" on red while the
    // output is on, "ON" on cyan while it is off.
    void showOnOffButton(bool on);
    // Sends an output switch and shows the status that follows it; paused
    // holds the poll off while it runs, when the switch does.
    void switchOutput(bool on, std::shared_ptr<PollPaused> paused);
    // The on/off button and the "Output" box as the status's output bit says.
    void showOutputState(std::optional<unsigned char> status);
    void showOutput(bool on);

    // The filler's fields as it reads them, and its one way into the table.
    RowSpan fillRows() const;
    double fillMinimum() const;
    double fillMaximum() const;
    void writeTableRows(int firstRow, const QStringList &texts);
    // The file dialog of SaveData and ReadData; empty when the user cancels.
    QString chooseSequenceFile(bool saving);
    // Stops the play, resumes the poll and gives the play's rows their plain colours.
    void endPlay();
    void unmarkPlayRows();
    void presetVoltage(VoltDialerType mode, double volts);
    void presetCurrent(AmpereDialerType mode, double value);
    void changeAmpereRange(AmpereDialerType mode);
    // What both knobs do, each with its own target: a turn sends while
    // connected and not settling; a preset puts the knob in its range at the
    // position shown and sends the value; a set value, from a knob or a
    // preset, is sent and shown on the large display (asText: as the
    // target's text, else as the display writes the number) when it may be
    // set now, else said in the status line and neither sent nor shown.
    void knobTurned(KnobSend &send, const KnobTarget &target, double value, bool asText);
    void presetKnob(KnobSend &send, const KnobTarget &target, QwtKnob *knob, const std::function<void()> &toRange,
                    double position, double value);
    void sendKnobValue(KnobSend &send, const KnobTarget &target, double value, bool asText);
    void postKnobValue(KnobSend &send, const KnobTarget &target, double value, bool asText);

    // While set, knob changes update the knob's display but reach neither the
    // supply nor the large displays: a range change on the way to a preset or a
    // unit conversion must never send the values the knob passes through.
    bool knobSettling = false;
    QElapsedTimer sinceLogRedraw;
    // Who holds the line and what waits for it; every slot that queues work
    // on the line asks it first.
    std::unique_ptr<LineHold> lineHold;
    KnobSend voltSend;
    KnobSend ampSend;
    // What the Config tab shows of the unit, to tell when the link's changed.
    QString unitShown;
    // The port this window was started on; empty for the plain window.
    QString windowPort;
};
