// The thread that owns the line: every exchange with the supply runs there,
// one at a time, in the order it was asked for, and its outcome comes back to
// the asker's thread as a queued call. So the window's thread never waits on
// the line.
//
// Why a thread and not a link on signals and timers: an exchange is a
// sequence of bounded blocking waits (pacing, quiet gaps, late replies) that
// is tested and tuned as it stands. Rewriting it as a state machine would open
// all of that again; a thread keeps the exchange whole and only moves where it
// runs. One queue, first in first out, one exchange at a time: the poll, a
// play, a log and the instrument server's clients all wait behind at most the
// exchange under way, and no reply can reach the wrong asker.
#pragma once

#include "core/link/setlimits.h"
#include "core/link/unitmodels.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThread;
class SerialHandler;
class SupplyLink;

// What the window reads of the link between exchanges, as the last exchange
// left it.
struct LineView
{
    bool open = false;
    QString portName;
    bool identified = false;
    UnitModel unit = modelOf(QByteArray());
    SetLimits limits{0.0, 0.0};
    bool answering = true;
};

LineView viewOf(const SerialHandler &link);

class LineWorker : public QObject
{
    Q_OBJECT

public:
    // Takes the link (and its port, a child of it) to a thread of its own,
    // unless inline. The link must have no parent; the worker owns it from
    // here and deletes it on its own thread.
    explicit LineWorker(SerialHandler *link, QObject *parent = nullptr);
    // Ends the thread once the work queued so far has run; outcomes that had
    // not come back by then are dropped.
    ~LineWorker() override;

    // Work and its outcome run at once on the caller's thread and nothing is
    // moved, for the tests of the window's own logic. Set before a worker is
    // made; the program never sets it.
    static void setInlineWork(bool on);
    static bool inlineWork();
    bool isInline() const { return inlined; }

    // Runs work(link) on the line's thread after everything queued before it,
    // then done(result) on the thread that made this worker, unless receiver
    // is gone by then. The work sees the supply as any link offers it.
    template <typename Work, typename Done>
    void run(QObject *receiver, Work work, Done done);
    // As run, for the work that needs the port itself: opening it by number
    // or by path, and the ratings the user stated in the settings. The work
    // is queued behind the rest as any other.
    template <typename Work, typename Done>
    void runOnPort(QObject *receiver, Work work, Done done);

    LineView view() const;
    // Waits until every exchange queued so far has run, turning the caller's
    // event loop (user input held back) meanwhile, so outcomes that come back
    // during the wait are delivered in it.
    void finish();
    // Exchanges queued or running, and a wait in finish() for them.
    int pending() const { return queued.load(); }
    // For the tests of the line that look at the link itself.
    SerialHandler *link() const { return serial; }

private:
    template <typename Link, typename Work, typename Done>
    void runWith(Link &link, QObject *receiver, Work work, Done done);
    void post(std::function<void()> job);
    void publish();

    SerialHandler *serial;
    SupplyLink *supply; // the same link, as the work sees it
    QThread *thread = nullptr;
    QObject *context = nullptr; // lives on the line's thread; jobs are its queued calls
    bool inlined;
    std::atomic<int> queued{0};
    mutable QMutex viewLock;
    LineView snapshot;
};

template <typename Work, typename Done>
void LineWorker::run(QObject *receiver, Work work, Done done)
{
    runWith(*supply, receiver, std::move(work), std::move(done));
}

template <typename Work, typename Done>
void LineWorker::runOnPort(QObject *receiver, Work work, Done done)
{
    runWith(*serial, receiver, std::move(work), std::move(done));
}

template <typename Link, typename Work, typename Done>
void LineWorker::runWith(Link &link, QObject *receiver, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &, Link &>;
    if (inlined) {
        if constexpr (std::is_void_v<Result>) {
            work(link);
            publish();
            done();
        } else {
            Result result = work(link);
            publish();
            done(std::move(result));
        }
        return;
    }
    QPointer<QObject> guard(receiver);
    Link *target = &link;
    post([this, guard, target, work = std::move(work), done = std::move(done)]() mutable {
        // The outcome is handed to this worker's own thread, and the
        // receiver looked for there: it may go while the work runs.
        if constexpr (std::is_void_v<Result>) {
            work(*target);
            publish();
            QMetaObject::invokeMethod(
                this,
                [guard, done = std::move(done)]() mutable {
                    if (guard)
                        done();
                },
                Qt::QueuedConnection);
        } else {
            auto result = std::make_shared<Result>(work(*target));
            publish();
            QMetaObject::invokeMethod(
                this,
                [guard, result, done = std::move(done)]() mutable {
                    if (guard)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        }
    });
}
