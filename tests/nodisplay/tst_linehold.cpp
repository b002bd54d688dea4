// Who holds the window's line: the poll's gate over every mix of what runs,
// one poll, play step and recording sample out at a time, the log's life
// through its start, its stop and its end, a client's turn as it stood when
// queued, and the session's end settled once.
#include "core/link/linehold.h"
#include "core/link/pollpaused.h"
#include "support/teststand.h"

#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// The window's play and recording timers, far off so that nothing ticks,
// and the holder that reads them.
struct Stand
{
    QTimer play;
    QTimer recording;
    LineHold hold{play, recording};
};

// Brings the log to a phase of its life by the calls the window makes.
void bringLogTo(LineHold &hold, const QString &phase)
{
    if (phase == QLatin1String("none"))
        return;
    hold.logStartBegins();
    if (phase == QLatin1String("starting"))
        return;
    QVERIFY(hold.logMade());
    if (phase == QLatin1String("running"))
        return;
    QVERIFY(hold.logStopBegins());
    QCOMPARE(phase, QStringLiteral("ending"));
}

} // namespace

class LineHoldTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // The gate and a client's turn are what runs at this moment, nothing
    // remembered: each user alone shuts the gate, and only a play or a
    // recording refuses a client's set.
    void whatRunsNow_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("exchanges");
        QTest::addColumn<bool>("mayPoll");
        QTest::addColumn<bool>("setsLocked");
        QTest::addColumn<bool>("ownerDrives");

        QTest::newRow("connected, idle") << true << false << false << "none" << 0 << true << false << false;
        QTest::newRow("not connected") << false << false << false << "none" << 0 << false << false << false;
        QTest::newRow("a play") << true << true << false << "none" << 0 << false << true << true;
        QTest::newRow("a recording") << true << false << true << "none" << 0 << false << true << true;
        QTest::newRow("a log's run being made") << true << false << false << "starting" << 0 << false << false << true;
        QTest::newRow("a log") << true << false << false << "running" << 0 << false << false << true;
        QTest::newRow("a log ending") << true << false << false << "ending" << 0 << false << false << true;
        QTest::newRow("a button's exchange") << true << false << false << "none" << 1 << false << false << false;
        QTest::newRow("two buttons' exchanges") << true << false << false << "none" << 2 << false << false << false;
        QTest::newRow("a play during a log") << true << true << false << "running" << 0 << false << true << true;
        QTest::newRow("a recording under a box") << true << false << true << "none" << 1 << false << true << true;
        QTest::newRow("a play, not connected") << false << true << false << "none" << 0 << false << true << true;
    }

    void whatRunsNow()
    {
        QFETCH(bool, connected);
        QFETCH(bool, playing);
        QFETCH(bool, recording);
        QFETCH(QString, log);
        QFETCH(int, exchanges);
        Stand stand;
        if (playing)
            stand.play.start(60000);
        if (recording)
            stand.recording.start(60000);
        bringLogTo(stand.hold, log);
        std::vector<std::unique_ptr<PollPaused>> held;
        for (int i = 0; i < exchanges; ++i)
            held.push_back(std::make_unique<PollPaused>(stand.hold));

        QTEST(stand.hold.mayPoll(connected), "mayPoll");
        QCOMPARE(stand.hold.takePoll(connected).has_value(), stand.hold.mayPoll(connected));
        const LineHold::ClientTurn turn = stand.hold.clientTurn();
        QTEST(turn.setsLocked, "setsLocked");
        QTEST(turn.ownerDrives, "ownerDrives");
        QCOMPARE(stand.hold.playing(), playing);
        QCOMPARE(stand.hold.recording(), recording);
        QCOMPARE(stand.hold.logging(), log != QLatin1String("none"));
    }

    // The gate opens again as the users end, in whatever order they end.
    void theGateFollowsWhatEnds_data()
    {
        QTest::addColumn<QStringList>("ends");
        QTest::newRow("play, recording, log, exchange") << QStringList{"play", "recording", "log", "exchange"};
        QTest::newRow("exchange, log, recording, play") << QStringList{"exchange", "log", "recording", "play"};
        QTest::newRow("log, play, exchange, recording") << QStringList{"log", "play", "exchange", "recording"};
    }

    void theGateFollowsWhatEnds()
    {
        QFETCH(QStringList, ends);
        Stand stand;
        stand.play.start(60000);
        stand.recording.start(60000);
        bringLogTo(stand.hold, QStringLiteral("running"));
        auto exchange = std::make_unique<PollPaused>(stand.hold);
        for (int i = 0; i < ends.size(); ++i) {
            QVERIFY(!stand.hold.mayPoll(true));
            const QString &end = ends.at(i);
            if (end == QLatin1String("play"))
                stand.play.stop();
            else if (end == QLatin1String("recording"))
                stand.recording.stop();
            else if (end == QLatin1String("log")) {
                QVERIFY(stand.hold.logStopBegins());
                stand.hold.logEnded();
            } else
                exchange.reset();
        }
        QVERIFY(stand.hold.mayPoll(true));
    }

    // One poll out at a time; a skipped tick counts for nothing, and the
    // status comes with every sixth poll that runs, counted afresh from a
    // Connect that read it.
    void onePollAtATimeAndTheStatusEverySixth()
    {
        Stand stand;
        LineHold &hold = stand.hold;
        QCOMPARE(LineHold::pollsPerStatus, 6);
        for (int poll = 1; poll <= 2 * LineHold::pollsPerStatus; ++poll) {
            const std::optional<LineHold::PollTurn> turn = hold.takePoll(true);
            QVERIFY(turn);
            QCOMPARE(turn->withStatus, poll % LineHold::pollsPerStatus == 0);
            QVERIFY(!hold.takePoll(true)); // still out: skipped
            hold.pollCameBack();
            QVERIFY(!hold.takePoll(false)); // not connected: skipped
        }
        for (int poll = 1; poll < LineHold::pollsPerStatus - 1; ++poll) {
            QVERIFY(!hold.takePoll(true)->withStatus);
            hold.pollCameBack();
        }
        hold.statusJustRead();
        for (int poll = 1; poll < LineHold::pollsPerStatus; ++poll) {
            QVERIFY(!hold.takePoll(true)->withStatus);
            hold.pollCameBack();
        }
        QVERIFY(hold.takePoll(true)->withStatus);
    }

    // A poll that is out when something else takes the line still comes back,
    // and the next one waits for the gate.
    void aPollOutWhenThePlayBeginsComesBack()
    {
        Stand stand;
        QVERIFY(stand.hold.takePoll(true));
        stand.play.start(60000);
        stand.hold.pollCameBack();
        QVERIFY(!stand.hold.takePoll(true));
        stand.play.stop();
        QVERIFY(stand.hold.takePoll(true));
    }

    void onePlayStepAtATime()
    {
        Stand stand;
        LineHold &hold = stand.hold;
        QVERIFY(hold.mayPlayStep());
        hold.playStepSent();
        QVERIFY(!hold.mayPlayStep());
        hold.playStepCameBack();
        QVERIFY(hold.mayPlayStep());
    }

    // A sample out at a new Draw comes back as not the new recording's, and
    // frees the line for the next one.
    void aSampleOfAnEarlierRecordingIsNotCurrent_data()
    {
        QTest::addColumn<bool>("drawnAgain");
        QTest::newRow("same recording") << false;
        QTest::newRow("drawn again meanwhile") << true;
    }

    void aSampleOfAnEarlierRecordingIsNotCurrent()
    {
        QFETCH(bool, drawnAgain);
        Stand stand;
        LineHold &hold = stand.hold;
        hold.recordingBegins();
        const std::optional<int> sample = hold.takeRecordingSample();
        QVERIFY(sample);
        QVERIFY(!hold.takeRecordingSample()); // one out at a time
        if (drawnAgain)
            hold.recordingBegins();
        QCOMPARE(hold.recordingSampleCameBack(*sample), !drawnAgain);
        const std::optional<int> next = hold.takeRecordingSample();
        QVERIFY(next);
        QVERIFY(hold.recordingSampleCameBack(*next));
    }

    // The log's life as the window's calls make it: what each call answers,
    // and whether it logs after it.
    void theLogsLife_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QList<bool>>("loggingAfter");

        QTest::newRow("started, stopped, ended")
            << QStringList{"start", "made", "stop", "ended"} << QList<bool>{true, true, true, true}
            << QList<bool>{true, true, true, false};
        QTest::newRow("stopped while made: ends at once")
            << QStringList{"start", "stop", "made", "stop", "ended"} << QList<bool>{true, false, false, true, true}
            << QList<bool>{true, true, true, true, false};
        QTest::newRow("a second stop during the end asks nothing")
            << QStringList{"start", "made", "stop", "stop", "ended"} << QList<bool>{true, true, true, false, true}
            << QList<bool>{true, true, true, true, false};
        QTest::newRow("a stop with no log asks nothing")
            << QStringList{"stop", "start", "made"} << QList<bool>{false, true, true} << QList<bool>{false, true, true};
        QTest::newRow("a stop asked during a start is not kept for the next")
            << QStringList{"start", "stop", "made", "stop", "ended", "start", "made"}
            << QList<bool>{true, false, false, true, true, true, true}
            << QList<bool>{true, true, true, true, false, true, true};
    }

    void theLogsLife()
    {
        QFETCH(QStringList, calls);
        QFETCH(QList<bool>, answers);
        QFETCH(QList<bool>, loggingAfter);
        Stand stand;
        LineHold &hold = stand.hold;
        for (int i = 0; i < calls.size(); ++i) {
            const QString &call = calls.at(i);
            bool answer = true;
            if (call == QLatin1String("start"))
                hold.logStartBegins();
            else if (call == QLatin1String("made"))
                answer = hold.logMade();
            else if (call == QLatin1String("stop"))
                answer = hold.logStopBegins();
            else
                hold.logEnded();
            QVERIFY2(answer == answers.at(i), qPrintable(QStringLiteral("%1 at %2").arg(call).arg(i)));
            QVERIFY2(hold.logging() == loggingAfter.at(i), qPrintable(QStringLiteral("%1 at %2").arg(call).arg(i)));
        }
    }

    // A step is shown only while its own run runs: not once its stop began,
    // and never in the next run.
    void aStepOfAStoppedRunIsNotCurrent()
    {
        Stand stand;
        LineHold &hold = stand.hold;
        hold.logStartBegins();
        QVERIFY(hold.logMade());
        const int first = hold.logNumber();
        QVERIFY(hold.logStepCurrent(first));
        QVERIFY(hold.logStopBegins());
        QVERIFY(!hold.logStepCurrent(first));
        hold.logEnded();
        QVERIFY(!hold.logStepCurrent(first));
        hold.logStartBegins();
        QVERIFY(!hold.logStepCurrent(first));
        QVERIFY(hold.logMade());
        QVERIFY(!hold.logStepCurrent(first));
        QVERIFY(hold.logStepCurrent(hold.logNumber()));
    }

    // The line's thread sees the turn a client's line was queued with, not
    // what runs by the time the line comes to it.
    void aClientLineRunsWithTheTurnItWasQueuedWith()
    {
        Stand stand;
        LineHold &hold = stand.hold;
        stand.play.start(60000);
        const LineHold::ClientTurn queuedDuringPlay = hold.clientTurn();
        stand.play.stop();
        const LineHold::ClientTurn queuedAfter = hold.clientTurn();
        QVERIFY(!hold.queuedClientTurn().setsLocked);
        hold.clientLineRuns(queuedDuringPlay);
        QVERIFY(hold.queuedClientTurn().setsLocked && hold.queuedClientTurn().ownerDrives);
        hold.clientLineRuns(queuedAfter);
        QVERIFY(!hold.queuedClientTurn().setsLocked && !hold.queuedClientTurn().ownerDrives);
    }

    void theEndIsSettledOnce()
    {
        Stand stand;
        QVERIFY(!stand.hold.endSettled());
        stand.hold.settleEnd();
        QVERIFY(stand.hold.endSettled());
        stand.hold.settleEnd();
        QVERIFY(stand.hold.endSettled());
    }
};

VOLTIQON_GUILESS_TEST_MAIN(LineHoldTest)
#include "tst_linehold.moc"
