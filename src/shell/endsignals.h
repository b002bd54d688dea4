// SIGTERM and SIGHUP (a logout, `kill`, a closed terminal) end the program as
// Quit does. The handler does no more than write the signal's number to a
// pipe; the event loop reads it and says so, and the window does the rest.
#pragma once

#include <QObject>

class QSocketNotifier;

class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

signals:
    void arrived(int signal);

private slots:
    void readPipe();

private:
    QSocketNotifier *notifier = nullptr;
};
