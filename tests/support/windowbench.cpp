#include "support/windowbench.h"

#include "core/link/lineworker.h"
#include "shell/hmi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    // On the line's own thread the open comes back as a queued call.
    QElapsedTimer waited;
    waited.start();
    while (!window->isConnected && (window->line->pending() > 0 || waited.elapsed() < 100) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The open's outcome is queued before its job leaves the count: a count
    // that has just run out may leave it waiting.
    QCoreApplication::processEvents();
    // What a test looks at comes after the connect and its identity request.
    supply.emulator.clearTranscript();
    return window->isConnected;
}

bool WindowBench::connectPolling(double volts, double limitAmps)
{
    if (!connect())
        return false;
    supply.driveLoad(volts, limitAmps);
    window->autoRangePending = false;
    window->screenTimer->start();
    return true;
}
