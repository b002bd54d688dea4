#include "support/waitingfifo.h"

#include <QFile>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WaitingFifo::WaitingFifo(const QString &path, const QByteArray &text)
    : path(QFile::encodeName(path))
{
    // A reader that closes the pipe at once must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    made_ = ::mkfifo(this->path.constData(), 0600) == 0;
    if (!made_)
        return;
    writer = std::thread([fifo = this->path, text] {
        const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
        ::close(fd);
    });
}

WaitingFifo::~WaitingFifo()
{
    if (!made_)
        return;
    // A reader of our own lets a writer still waiting in open() go.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (fd >= 0)
        ::close(fd);
    ::unlink(path.constData());
}
