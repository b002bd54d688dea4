// The thread that owns the line: work in the order asked, outcomes on the
// asker's thread, none for an asker that is gone, and an end that waits for
// what was queued.
#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/link/setlimits.h"
#include "support/emulatedsupply.h"
#include "support/teststand.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class TestLineWorker : public teststand::Case
{
    Q_OBJECT

private slots:
    void init() { LineWorker::setInlineWork(false); }

    void workRunsInOrderOffTheCallersThread()
    {
        LineWorker line(new SerialHandler);
        QObject receiver;
        std::vector<int> worked;
        std::vector<int> done;
        std::atomic<bool> offThread{true};
        QThread *const caller = QThread::currentThread();
        for (int i = 0; i < 20; ++i) {
            line.run(
                &receiver,
                [&, i](SupplyLink &) {
                    if (QThread::currentThread() == caller)
                        offThread = false;
                    QThread::msleep(i % 3); // jobs of unequal length keep their order
                    worked.push_back(i);
                    return i;
                },
                [&, caller](int result) {
                    QCOMPARE(QThread::currentThread(), caller);
                    done.push_back(result);
                });
        }
        QVERIFY(done.empty()); // nothing comes back before the caller's thread turns
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), size_t(20), 5000);
        QVERIFY(offThread);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(worked[size_t(i)], i);
            QCOMPARE(done[size_t(i)], i);
        }
    }

    void anOutcomeForAReceiverGoneIsDropped()
    {
        LineWorker line(new SerialHandler);
        auto receiver = std::make_unique<QObject>();
        bool worked = false;
        bool done = false;
        line.run(
            receiver.get(),
            [&](SupplyLink &) {
                QThread::msleep(50);
                worked = true;
            },
            [&] { done = true; });
        receiver.reset();
        line.finish();
        QVERIFY(worked);
        QTest::qWait(50);
        QVERIFY(!done);
    }

    void finishWaitsForEveryJobQueued()
    {
        LineWorker line(new SerialHandler);
        QObject receiver;
        std::atomic<int> worked{0};
        for (int i = 0; i < 5; ++i)
            line.run(
                &receiver,
                [&](SupplyLink &) {
                    QThread::msleep(20);
                    ++worked;
                },
                [] {});
        QVERIFY(line.pending() > 0);
        line.finish();
        QCOMPARE(worked.load(), 5);
        QCOMPARE(line.pending(), 0);
    }

    // A silent supply's exchanges may take seconds to run out: the caller's
    // thread waits in its event loop, its timers and the outcomes of the work
    // keep coming, and the wait ends with the last job queued before it.
    void finishWaitsInTheCallersEventLoop()
    {
        LineWorker line(new SerialHandler);
        QObject receiver;
        std::atomic<bool> worked{false};
        bool done = false;
        line.run(
            &receiver,
            [&](SupplyLink &) {
                QThread::msleep(400);
                worked = true;
            },
            [&] { done = true; });
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        line.finish();
        QVERIFY(worked);
        QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("%1 ticks while the line worked").arg(ticks)));
        QVERIFY(done);
        QCOMPARE(line.pending(), 0);
    }

    // Work still queued runs before the thread ends, the link goes with it,
    // and no outcome reaches a receiver after the worker is gone.
    void theDestructorRunsWhatWasQueuedAndEndsTheThread()
    {
        QObject receiver;
        std::atomic<int> worked{0};
        bool done = false;
        auto *link = new SerialHandler;
        QSignalSpy linkGone(link, &QObject::destroyed);
        {
            LineWorker line(link);
            for (int i = 0; i < 3; ++i)
                line.run(
                    &receiver,
                    [&](SupplyLink &) {
                        QThread::msleep(30);
                        ++worked;
                    },
                    [&] { done = true; });
        }
        QCOMPARE(worked.load(), 3);
        QCOMPARE(linkGone.count(), 1);
        QTest::qWait(50);
        QVERIFY(!done);
    }

    // The view is what the link was after the last exchange, not a reading
    // of the link across threads.
    void theViewFollowsTheExchanges()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        LineWorker line(new SerialHandler);
        QVERIFY(!line.view().open);
        QObject receiver;
        bool identified = false;
        line.runOnPort(
            &receiver,
            [](SerialHandler &link) { return link.OpenPortNamed(QStringLiteral("korad")) && link.Identify(); },
            [&](bool ok) { identified = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(identified, 5000);
        const LineView view = line.view();
        QVERIFY(view.open);
        QCOMPARE(view.portName, QStringLiteral("korad"));
        QVERIFY(view.identified);
        QCOMPARE(view.unit.name, line.link()->Unit().name);
        QCOMPARE(view.limits.volts, setLimitsNow(*line.link()).volts);
    }

    // The window's tests run the work where it is asked, as before.
    void inlineWorkRunsAtOnce()
    {
        LineWorker::setInlineWork(true);
        LineWorker line(new SerialHandler);
        QObject receiver;
        int result = 0;
        line.run(
            &receiver, [](SupplyLink &) { return 7; }, [&](int r) { result = r; });
        QCOMPARE(result, 7);
        QCOMPARE(line.link()->thread(), QThread::currentThread());
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(TestLineWorker)
#include "tst_lineworker.moc"
