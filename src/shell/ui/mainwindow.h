// The main window form: the widget tree below the strip of connection controls
// and the five tabs. Written by hand in the shape that Qt's user-interface
// compiler gives a form, so the window reaches every widget as ui.<objectName>.
#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLCDNumber;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QWidget;

namespace Ui {

class MainWindow
{
public:
    // Declared in creation order, which is also the keyboard focus order.
    QWidget *centralWidget;
    QTabWidget *tabWidget;

    // "Main"
    QWidget *tab_4;
    QGroupBox *groupBox_6;
    QGroupBox *groupBox_8;
    QPushButton *Button_LowVolt;
    QPushButton *Button_MidVolt;
    QPushButton *Button_HighVolt;
    QLabel *label_Volt;
    QGroupBox *groupBox_10;
    QPushButton *Button_3V;
    QPushButton *Button_5V;
    QPushButton *Button_12V;
    QPushButton *Button_15V;
    QPushButton *Button_24V;
    QGroupBox *groupBox_7;
    QGroupBox *groupBox_9;
    QPushButton *Button_LowAmpere;
    QPushButton *Button_MidAmpere;
    QPushButton *Button_HighAmpere;
    QLabel *label_Ampere;
    QGroupBox *groupBox_11;
    QPushButton *Button_10mA;
    QPushButton *Button_50mA;
    QPushButton *Button_100mA;
    QPushButton *Button_500mA;
    QPushButton *Button_2A;

    // "VoltPlayer"
    QWidget *tab_2;
    QTableView *tableView_Voltage;
    QGroupBox *groupBox_3;
    QLabel *label;
    QLabel *label_2;
    QLabel *label_3;
    QPushButton *Button_VoltPlayRun;
    QLCDNumber *lcdPlayCounter;
    QPushButton *Button_VoltPlayStop;
    QLineEdit *line_PlayStart;
    QLineEdit *line_PlayStop;
    QComboBox *comboBox_PlayTime;
    QGroupBox *groupBox_4;
    QPushButton *Button_VoltSaver;
    QPushButton *Button_VoltReader;
    QGroupBox *groupBox_5;
    QLabel *label_4;
    QLabel *label_5;
    QLabel *label_6;
    QLabel *label_7;
    QLineEdit *lineFuncMinVolt;
    QLineEdit *lineFuncMaxVolt;
    QLineEdit *lineFuncStart;
    QLineEdit *lineFuncEnd;
    QPushButton *Button_FillSin;
    QPushButton *Button_FillUpRamp;
    QPushButton *Button_FillDownRamp;
    QPushButton *Button_FillSetMin;
    QPushButton *Button_FillSetMax;
    QPushButton *Button_FillClearAll;

    // "CurrRead"
    QWidget *tab;
    QPushButton *Button_Draw;
    QGroupBox *groupBox_2;
    QLCDNumber *lcdCounter;
    QComboBox *comboBox_currenttime;
    QPushButton *Button_Save;
    QComboBox *comboBox_maxCurrent;
    QLabel *label_8;
    QLabel *label_9;

    // "Test"
    QWidget *tab_3;
    QPushButton *Button_ID;
    QPushButton *Button_Voltage;
    QLineEdit *lineVoltage;
    QPushButton *Button_Current;
    QLineEdit *lineCurrent;
    QPushButton *Button_GetVoltage;
    QPushButton *Button_GetCurrent;
    QLineEdit *lineReadVoltage;
    QLineEdit *lineReadCurrent;
    QLineEdit *lineId;
    QPushButton *Button_Status;
    QLineEdit *lineStatus;
    QPushButton *Button_OutOn;
    QPushButton *Button_OutOff;
    // The supply's own functions: protections, beeper, memories.
    QGroupBox *groupBox_Functions;
    QCheckBox *checkBox_OVP;
    QCheckBox *checkBox_OCP;
    QCheckBox *checkBox_Beep;
    QPushButton *Button_M1;
    QPushButton *Button_M2;
    QPushButton *Button_M3;
    QPushButton *Button_M4;
    QPushButton *Button_M5;
    QPushButton *Button_SaveM1;
    QPushButton *Button_SaveM2;
    QPushButton *Button_SaveM3;
    QPushButton *Button_SaveM4;
    QPushButton *Button_SaveM5;

    // "Config"
    QWidget *Config;
    QGroupBox *groupBox;
    QRadioButton *radioCOM1;
    QRadioButton *radioCOM2;
    QRadioButton *radioCOM3;
    QRadioButton *radioCOM4;
    QRadioButton *radioCOM5;
    QRadioButton *radioCOM6;
    QRadioButton *radioCOM7;
    QRadioButton *radioCOM8;
    QRadioButton *radioCOM9;
    QRadioButton *radioCOM10;
    QRadioButton *radioCOM11;
    QRadioButton *radioCOM12;
    QRadioButton *radioCOM13;
    QRadioButton *radioCOM14;
    QRadioButton *radioCOM15;
    QRadioButton *radioCOM16;
    // The unit found on Connect: maker, model and ratings.
    QLabel *label_Model;
    // Other programs on this machine, or the network, driving the supply
    // through this window.
    QGroupBox *groupBox_Remote;
    QCheckBox *checkBox_RemoteServe;
    QSpinBox *spinBox_RemotePort;
    QCheckBox *checkBox_RemoteAnyAddress;
    QLabel *label_RemoteClients;
    QLabel *label_RemoteSocket;
    QGroupBox *groupBox_Web;
    QCheckBox *checkBox_WebServe;
    QSpinBox *spinBox_WebPort;
    QCheckBox *checkBox_WebWatchOnly;
    QLabel *label_WebViewers;
    QLabel *label_WebAddress;
    QLabel *label_Found;
    QComboBox *comboBox_Port;

    // "Logger"; its plot is made by the window.
    QWidget *tab_Logger;
    QPushButton *Button_LogStart;
    QPushButton *Button_LogStop;
    QLabel *label_LogPeriod;
    QComboBox *comboBox_LogPeriod;
    QLabel *label_LogStatus;
    // The run's charge and energy, live; the window writes the values.
    QLabel *label_LogCharge;
    QLabel *label_LogChargeValue;
    QLabel *label_LogEnergy;
    QLabel *label_LogEnergyValue;
    QPushButton *Button_LogStopWhen;

    // The strip above the tabs.
    QPushButton *Button_Quit;
    QPushButton *Button_Connect;
    QLCDNumber *lcdVoltage;
    QLCDNumber *lcdCurrent;
    QCheckBox *checkBox_Output;
    QPushButton *Button_OnOff;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
};

} // namespace Ui
