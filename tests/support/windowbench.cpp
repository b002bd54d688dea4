#include "support/windowbench.h"

#include "link/serialhandler.h"
#include "shell/hmi.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

WindowBench::WindowBench(const EmulatorOptions &options)
    : supply(options)
    , window(new hmi)
{
    window->screenTimer->stop();
}

WindowBench::~WindowBench()
{
    SerialHandler *link = window->serial; // lives past the window, as in the program
    window.reset();
    delete link;
}

bool WindowBench::connect()
{
    if (!supply.emulator.pluggedIn() && !supply.plugInAs())
        return false;
    window->ui.radioCOM1->setChecked(true);
    window->ui.Button_Connect->click();
    return window->isConnected;
}
