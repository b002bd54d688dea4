// voltiqon-cli or another program of ours run as a child of a test or a
// benchmark that holds the emulator in its own process.
#pragma once

#include <QProcess>

class ToolProcess : public QProcess
{
protected:
    // Closes the emulator's end of the terminal, which the child would
    // otherwise inherit: held open there, an unplug would never reach the
    // child's port.
    void setupChildProcess() override;
};
