// A named pipe whose writer waits to hand a text over, as a program that
// pipes a file in does: a reader that opens the pipe gets the text and its
// end; one that refuses the pipe leaves the writer to be let go here.
#pragma once

#include <QByteArray>
#include <QString>

#include <thread>

class WaitingFifo
{
public:
    WaitingFifo(const QString &path, const QByteArray &text);
    // Lets a writer that nobody has opened the pipe for go, and waits for it.
    ~WaitingFifo();
    WaitingFifo(const WaitingFifo &) = delete;
    WaitingFifo &operator=(const WaitingFifo &) = delete;

    bool made() const { return made_; }

private:
    QByteArray path;
    bool made_ = false;
    std::thread writer;
};
