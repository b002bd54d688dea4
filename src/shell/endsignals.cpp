#include "shell/endsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int endingSignals[] = {SIGTERM, SIGHUP};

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

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = toPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : endingSignals)
        ::sigaction(signal, &action, nullptr);
}

// Once the window is gone, a signal ends the program as it always does.
EndSignals::~EndSignals()
{
    for (const int signal : endingSignals)
        std::signal(signal, SIG_DFL);
}

void EndSignals::readPipe()
{
    unsigned char number = 0;
    while (::read(signalPipe[0], &number, 1) == 1)
        emit arrived(number);
}
