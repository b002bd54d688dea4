// The main window and sole controller of the program.
//
// hmi is one class whose members are defined by subsystem:
//   src/shell/hmi.cpp   construction, destructor, SaveSettings, Button_Quit
//
// Slots are declared in the order of the slot table; that order is the
// meta-object order.
#pragma once

#include "shell/ui/mainwindow.h"

#include <QMainWindow>

class ConfigVar;
class SerialHandler;
class QStandardItemModel;
class QTimer;

class hmi : public QMainWindow
{
    Q_OBJECT

public:
    explicit hmi(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~hmi() override;

    // Writes every setting but the port choice; also ends all talk to the supply.
    void SaveSettings();

    // The window's state is open to the tests, which drive and inspect it the
    // way the slots do.
    SerialHandler *serial = nullptr;
    Ui::MainWindow ui;
    ConfigVar *config = nullptr;
    QTimer *screenTimer = nullptr;
    QTimer *currentTimer = nullptr;
    QTimer *playTimer = nullptr;
    bool autoRangePending = true;
    bool outputOn = false;
    QStandardItemModel *voltageModel = nullptr;
    int comPort = 1;
    bool isConnected = false;
    bool screenUpdateAllowed = false;
    int sampleTimeIndex = 1;
    int sampleCount = 0;
    int saveCount = 0;
    int playIndex = 0;

public slots:
    // src/shell/hmi.cpp
    void Button_Quit();

private:
    QString readSetting(const char *key);
};
