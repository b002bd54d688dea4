/*
 * Carries signals from a handler into the event loop through one non-blocking pipe shared by the
 * process. toPipe() writes the signal's number as one byte, the notifier wakes readPipe(), and
 * that emits arrived() once per byte read.
 */
#include "core/process/endsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One for the process, as the handlers are.
int signalPipe[2] = {-1, -1};

// Only what is safe in a handler: one write, errno left as it was.
void toPipe(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(std::initializer_list<int> endOn, QObject *parent)
    : QObject(parent)
    , endingSignals(endOn)
{
    // A pipe made for an earlier object is used again, so pipe2() runs only while there is none.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeError = errno;
        return;
    }
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = toPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : endingSignals)
        ::sigaction(signal, &action, nullptr);
}

EndSignals::~EndSignals()
{
    // Without a notifier no handler was installed, so there is nothing to set back.
    if (!isCatching())
        return;
    for (const int signal : endingSignals)
        std::signal(signal, SIG_DFL);
}

QString EndSignals::errorString() const
{
    return pipeError != 0 ? qt_error_string(pipeError) : QString();
}

void EndSignals::readPipe()
{
    unsigned char number = 0;
    // Several signals may wait in the pipe; once it is empty the non-blocking read returns -1 and
    // ends the loop instead of holding up the event loop.
    while (::read(signalPipe[0], &number, 1) == 1)
        emit arrived(number);
}
