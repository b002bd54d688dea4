// Signals that end the process (a logout, `kill`, a closed terminal, Ctrl+C)
// reach the event loop as arrived(), so the program ends as it would on its
// own: the handler does no more than write the signal's number to a pipe that
// the loop watches. Once this object is gone, those signals act as they
// always do.
#pragma once

#include <QObject>

#include <initializer_list>
#include <vector>

class QSocketNotifier;

class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(std::initializer_list<int> endOn, QObject *parent = nullptr);
    ~EndSignals() override;

    // False when no pipe could be had: the signals act as they always do.
    bool isCatching() const { return notifier != nullptr; }
    // Why not, when it is not catching them.
    QString errorString() const;

signals:
    void arrived(int signal);

private:
    void readPipe();

    std::vector<int> endingSignals;
    int pipeError = 0;
    QSocketNotifier *notifier = nullptr;
};
