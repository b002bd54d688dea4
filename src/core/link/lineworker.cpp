#include "core/link/lineworker.h"

#include "core/link/serialhandler.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>

namespace {

bool inlineSeam = false;

} // namespace

LineView viewOf(const SerialHandler &link)
{
    LineView view;
    view.open = link.LinkOpen();
    view.portName = link.port().portName();
    view.identified = link.Identified();
    view.unit = link.Unit();
    view.limits = setLimitsNow(link);
    view.answering = link.SupplyAnswering();
    return view;
}

LineWorker::LineWorker(SerialHandler *link, QObject *parent)
    : QObject(parent)
    , serial(link)
    , supply(link)
    , inlined(inlineSeam)
{
    snapshot = viewOf(*serial);
    if (inlined)
        return;
    thread = new QThread;
    thread->setObjectName(QStringLiteral("line"));
    context = new QObject;
    context->moveToThread(thread);
    serial->moveToThread(thread);
    thread->start();
}

LineWorker::~LineWorker()
{
    if (inlined) {
        // A link given a parent goes with that parent.
        if (!serial->parent())
            delete serial;
        return;
    }
    // The link and its port are deleted on the thread they live on, after
    // the last job.
    SerialHandler *link = serial;
    QMetaObject::invokeMethod(
        context,
        [link] {
            delete link;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread->wait();
    delete context;
    delete thread;
}

void LineWorker::setInlineWork(bool on)
{
    inlineSeam = on;
}

bool LineWorker::inlineWork()
{
    return inlineSeam;
}

LineView LineWorker::view() const
{
    if (inlined)
        return viewOf(*serial);
    QMutexLocker locker(&viewLock);
    return snapshot;
}

// The wait is the caller's own event loop, not a loop of ours: behind a
// silent supply the exchanges queued may take seconds, and the window keeps
// drawing and answering its timers meanwhile. User input waits, so nothing
// the user does starts while a run or the session is ending. The mark goes
// behind what is queued now; work queued during the wait is not waited for.
void LineWorker::finish()
{
    if (inlined || queued.load() == 0)
        return;
    QEventLoop waiting;
    // The marker counts as work waiting for the line, so that a run of steps
    // under way (a log at "max") ends at its next step rather than its own pace.
    ++queued;
    QMetaObject::invokeMethod(
        context,
        [this, &waiting] {
            --queued;
            QMetaObject::invokeMethod(
                this, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
}

void LineWorker::post(std::function<void()> job)
{
    ++queued;
    QMetaObject::invokeMethod(
        context,
        [this, job = std::move(job)] {
            job();
            --queued;
        },
        Qt::QueuedConnection);
}

void LineWorker::publish()
{
    const LineView view = viewOf(*serial);
    QMutexLocker locker(&viewLock);
    snapshot = view;
}
