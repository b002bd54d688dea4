#include "support/windowbench.h"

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

WindowBench::~WindowBench() = default;

bool WindowBench::connect()
{
    if (!supply.emulator.pluggedIn() && !supply.plugInAs())
        return false;
    window->ui.radioCOM1->setChecked(true);
    window->ui.Button_Connect->click();
    // What a test looks at comes after the connect and its identity request.
    supply.emulator.clearTranscript();
    return window->isConnected;
}
