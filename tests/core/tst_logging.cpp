// The logger's parts without a window: the rows and their formats, empty
// fields for values that did not come, the file names, each row in its file
// the moment it is taken and never a file in place of another, the chart's
// reduced series, and a log run against the emulator: its schedule, its end
// after its duration, and an unplug with neither spin nor flood and the
// resume, also of a line-dialect unit that ignores its input for a while
// after it is plugged back in.

#include "core/link/serialhandler.h"
#include "core/sequences/logfile.h"
#include "core/sequences/logrun.h"
#include "core/sequences/reducedseries.h"
#include "support/emulatedsupply.h"
#include "support/privatemounts.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <memory>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LogSample sampleAt(const QDateTime &time, double elapsed, bool hasVolts, double volts, bool hasAmps, double amps)
{
    LogSample sample;
    sample.time = time;
    sample.elapsedS = elapsed;
    sample.hasVolts = hasVolts;
    sample.volts = volts;
    sample.hasAmps = hasAmps;
    sample.amps = amps;
    return sample;
}

std::unique_ptr<LogWriter> newLogFile()
{
    auto writer = std::make_unique<LogWriter>();
    if (!writer->createIn(QStringLiteral("SupplyData"), QDateTime::currentDateTime()))
        return nullptr;
    return writer;
}

// Drives the run as the window and the tool do, waiting what each step asks,
// until `done` holds or the time is up; every step goes to `steps`.
void driveRun(LogRun &run, int ms, QVector<LogStep> *steps, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done())) {
        steps->append(run.step());
        if (steps->last().end != LogEnd::Running)
            return;
        QTest::qWait(int(qMin<qint64>(steps->last().msToNext, ms - clock.elapsed())));
    }
}

QVector<LogSample> samplesOf(const QVector<LogStep> &steps)
{
    QVector<LogSample> samples;
    for (const LogStep &step : steps) {
        if (step.sample)
            samples << *step.sample;
    }
    return samples;
}

bool anyValue(const LogSample &sample)
{
    return sample.hasVolts || sample.hasAmps;
}

} // namespace

class LoggingTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(QStringLiteral("SupplyData")).removeRecursively();
        QDir().mkpath(QStringLiteral("SupplyData"));
    }

    void rows_data()
    {
        QTest::addColumn<int>("offsetS");
        QTest::addColumn<bool>("hasVolts");
        QTest::addColumn<bool>("hasAmps");
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("both, UTC") << 0 << true << true
                                   << QByteArray("2026-12-15T08:30:05.042+00:00,12.345,12.35,0.501,6.188\n");
        QTest::newRow("both, +01:00") << 3600 << true << true
                                      << QByteArray("2026-12-15T09:30:05.042+01:00,12.345,12.35,0.501,6.188\n");
        QTest::newRow("both, -05:30") << -19800 << true << true
                                      << QByteArray("2026-12-15T03:00:05.042-05:30,12.345,12.35,0.501,6.188\n");
        QTest::newRow("no voltage") << 0 << false << true
                                    << QByteArray("2026-12-15T08:30:05.042+00:00,12.345,,0.501,\n");
        QTest::newRow("no current") << 0 << true << false
                                    << QByteArray("2026-12-15T08:30:05.042+00:00,12.345,12.35,,\n");
        QTest::newRow("nothing") << 0 << false << false << QByteArray("2026-12-15T08:30:05.042+00:00,12.345,,,\n");
    }

    void rows()
    {
        QFETCH(int, offsetS);
        QFETCH(bool, hasVolts);
        QFETCH(bool, hasAmps);
        QFETCH(QByteArray, row);
        const QDateTime utc(QDate(2026, 12, 15), QTime(8, 30, 5, 42), Qt::UTC);
        const QDateTime local = utc.toOffsetFromUtc(offsetS);
        QCOMPARE(logRow(sampleAt(local, 12.3449, hasVolts, 12.3456, hasAmps, 0.5012)), row);
        QCOMPARE(logHeader(), QByteArray("time,elapsed_s,voltage_V,current_A,power_W\n"));
    }

    void fileNames()
    {
        const QDateTime start(QDate(2026, 1, 2), QTime(3, 4, 5));
        QCOMPARE(logFileName(start), QStringLiteral("Log_20260102-030405.csv"));
        QCOMPARE(logFileName(start, 2), QStringLiteral("Log_20260102-030405_2.csv"));
    }

    // A new log never replaces a file, and each row is in it the moment it
    // is added, whatever the period: a kill loses none.
    void writer()
    {
        const QDateTime start(QDate(2026, 1, 2), QTime(3, 4, 5));
        QFile taken(QStringLiteral("SupplyData/Log_20260102-030405.csv"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("earlier\n");
        taken.close();

        LogWriter writer;
        QVERIFY(writer.createIn(QStringLiteral("SupplyData"), start));
        QCOMPARE(writer.fileName(), QStringLiteral("Log_20260102-030405_2.csv"));
        const QString path = QStringLiteral("SupplyData/Log_20260102-030405_2.csv");
        QVERIFY(writer.begin());
        QCOMPARE(fileBytes(path), logHeader());
        const LogSample sample = sampleAt(QDateTime::currentDateTime(), 0.5, true, 5.0, true, 0.5);
        QVERIFY(writer.add(sample));
        QCOMPARE(fileBytes(path), logHeader() + logRow(sample));
        QVERIFY(writer.add(sample));
        QCOMPARE(fileBytes(path), logHeader() + logRow(sample) + logRow(sample));
        QVERIFY(writer.close());
        QCOMPARE(writer.rows(), 2);
        QCOMPARE(fileBytes(QStringLiteral("SupplyData/Log_20260102-030405.csv")), QByteArray("earlier\n"));
    }

    // A file of the user's choice: made at once, so that a path that cannot
    // be written is told before the port is opened; an existing one emptied
    // only when the log begins, and a new one removed when it never does.
    void writerAtAPath()
    {
        const QString kept = QStringLiteral("SupplyData/kept.csv");
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier\n");
        file.close();
        {
            LogWriter unused;
            QVERIFY(unused.createAt(kept));
        }
        QCOMPARE(fileBytes(kept), QByteArray("earlier\n"));
        {
            LogWriter used;
            QVERIFY(used.createAt(kept));
            QVERIFY(used.begin());
        }
        QCOMPARE(fileBytes(kept), logHeader());

        const QString fresh = QStringLiteral("SupplyData/fresh.csv");
        {
            LogWriter unused;
            QVERIFY(unused.createAt(fresh));
            QVERIFY(QFile::exists(fresh));
        }
        QVERIFY(!QFile::exists(fresh));

        LogWriter nowhere;
        QVERIFY(!nowhere.createAt(QStringLiteral("SupplyData/no-folder/x.csv")));
        QCOMPARE(nowhere.errorText(), QStringLiteral("No such file or directory"));
    }

    void writerCannotCreate()
    {
        QVERIFY(privatemounts::bindReadOnly(QStringLiteral("SupplyData")));
        LogWriter writer;
        QVERIFY(!writer.createIn(QStringLiteral("SupplyData"), QDateTime::currentDateTime()));
        QVERIFY(privatemounts::unmount(QStringLiteral("SupplyData")));
        QVERIFY(QDir(QStringLiteral("SupplyData")).entryList(QDir::Files).isEmpty());
    }

    // The reduced series keeps the least and the greatest value of every
    // column, however long the run, in the same memory.
    void reducedSeries()
    {
        ReducedSeries series(8, 1.0);
        series.add(0.2, 5.0);
        series.add(0.7, 1.0);
        series.add(3.5, 2.0);
        QCOMPARE(series.points(), (QVector<QPointF>{{0.5, 1.0}, {0.5, 5.0}, {3.5, 2.0}, {3.5, 2.0}}));
        series.add(9.0, 7.0); // past 8 columns of 1 s: each column now spans 2 s
        QCOMPARE(series.columnSpan(), 2.0);
        QCOMPARE(series.points(),
                 (QVector<QPointF>{{1.0, 1.0}, {1.0, 5.0}, {3.0, 2.0}, {3.0, 2.0}, {9.0, 7.0}, {9.0, 7.0}}));

        ReducedSeries day(512, 0.1);
        for (int i = 0; i < 1000000; ++i)
            day.add(i * 0.0864, i % 1000 == 0 ? 30.0 : 1.0); // a day at about 12 samples a second
        QVERIFY(day.columnsInUse() <= 512);
        double greatest = 0.0;
        for (const QPointF &point : day.points())
            greatest = qMax(greatest, point.y());
        QCOMPARE(greatest, 30.0);
    }

    // Samples at whole periods from the start, none made up; at "max" none
    // waits while the supply answers.
    void schedule()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.Identify());
        LogRun fast(&link, newLogFile(), 0);
        const LogStep first = fast.step();
        QCOMPARE(first.msToNext, 0);
        QVERIFY(first.sample && first.sample->hasVolts && first.sample->hasAmps);
        QCOMPARE(first.sample->volts, 5.0);
        QCOMPARE(first.sample->amps, 0.5);
        QVERIFY(fast.finish());

        LogRun paced(&link, newLogFile(), 100);
        QVector<LogStep> steps;
        driveRun(paced, 1000, &steps);
        const QVector<LogSample> samples = samplesOf(steps);
        QVERIFY2(samples.size() >= 9 && samples.size() <= 11, qPrintable(QString::number(samples.size())));
        for (int i = 0; i < samples.size(); ++i)
            QVERIFY2(qAbs(samples.at(i).elapsedS - i * 0.1) < 0.03,
                     qPrintable(QStringLiteral("sample %1 at %2 s").arg(i).arg(samples.at(i).elapsedS)));
        // A late sample does not shift the ones after it.
        QTest::qWait(250);
        const double late = paced.step().sample->elapsedS;
        steps.clear();
        driveRun(paced, 300, &steps, [&] { return !samplesOf(steps).isEmpty(); });
        const double next = samplesOf(steps).value(0).elapsedS;
        QVERIFY2(qAbs(next - std::ceil(late * 10.0 + 1e-9) / 10.0) < 0.03,
                 qPrintable(QStringLiteral("%1 after %2").arg(next).arg(late)));
    }

    // The run ends at its time whatever the period; its last sample is the
    // one due before the end.
    void duration_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("samples");
        QTest::newRow("period far beyond the end") << 20000 << 600 << 1;
        QTest::newRow("a sample due at the end") << 200 << 1000 << 5;
        QTest::newRow("a sample due after the end") << 300 << 1000 << 4;
    }

    void duration()
    {
        QFETCH(int, periodMs);
        QFETCH(int, durationMs);
        QFETCH(int, samples);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.Identify());
        LogRun run(&link, newLogFile(), periodMs, durationMs);
        QVector<LogStep> steps;
        QElapsedTimer clock;
        clock.start();
        driveRun(run, 5000, &steps);
        QVERIFY2(qAbs(clock.elapsed() - durationMs) < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(steps.last().end, LogEnd::DurationOver);
        QCOMPARE(samplesOf(steps).size(), samples);
        QVERIFY(run.finish());
        QCOMPARE(run.writer().rows(), samples);
    }

    // Unplugged, the samples have no values, at most one a second at "max",
    // and the run does not spin; it opens the port again every 2 s and asks
    // the unit for its identity until it answers: a line-dialect unit that
    // ignores its input for 2.5 s after the replug is logged again too.
    void unplugAndResume_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("silentAfterReplugMs");
        QTest::newRow("classic") << QString() << 0;
        QTest::newRow("line dialect, starting up") << QStringLiteral("KA3005PS") << 2500;
    }

    void unplugAndResume()
    {
        QFETCH(QString, model);
        QFETCH(int, silentAfterReplugMs);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        if (!model.isEmpty())
            QVERIFY(applyModel(&options, model.toStdString()));
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.Identify());
        LogRun run(&link, newLogFile(), 0);
        QVector<LogStep> steps;
        driveRun(run, 300, &steps);
        QVERIFY(!samplesOf(steps).isEmpty() && anyValue(samplesOf(steps).last()));

        supply.emulator.hangUp();
        steps.clear();
        driveRun(run, 3000, &steps);
        QVector<LogSample> gone = samplesOf(steps);
        QVERIFY(!gone.isEmpty() && !anyValue(gone.last()) && !link.port().isOpen());
        QVERIFY(logRow(gone.last()).endsWith(",,,\n"));
        // Neither spin nor flood: a sample a second, and a step for each
        // sample and each try to open the port.
        QVERIFY2(gone.size() <= 5, qPrintable(QString::number(gone.size())));
        QVERIFY2(steps.size() <= 10, qPrintable(QString::number(steps.size())));

        options.silent = silentAfterReplugMs > 0;
        supply.emulator.setOptions(options);
        QVERIFY(supply.emulator.plugIn());
        supply.driveLoad(5.0, 1.0);
        QElapsedTimer sincePlugIn;
        sincePlugIn.start();
        steps.clear();
        driveRun(run, silentAfterReplugMs, &steps);
        // Open, but no identity yet: still no values, and no flood.
        QVERIFY(samplesOf(steps).size() <= silentAfterReplugMs / 1000 + 1);
        for (const LogSample &sample : samplesOf(steps))
            QVERIFY(!anyValue(sample));
        options.silent = false;
        supply.emulator.setOptions(options);

        steps.clear();
        driveRun(run, 4000, &steps, [&] { return !samplesOf(steps).isEmpty() && anyValue(samplesOf(steps).last()); });
        const QVector<LogSample> back = samplesOf(steps);
        QVERIFY(!back.isEmpty());
        QVERIFY(back.last().hasVolts && back.last().hasAmps);
        QCOMPARE(back.last().volts, 5.0);
        QCOMPARE(back.last().amps, 0.5);
        QCOMPARE(link.LineDialect(), !model.isEmpty());
        // The port is tried every 2 s, the identity every 2 s after that.
        QVERIFY2(sincePlugIn.elapsed() <= silentAfterReplugMs + 2500,
                 qPrintable(QString::number(sincePlugIn.elapsed())));
        QVERIFY(run.finish());
    }

    // A log at "max" on the line as it is: every value in a row is the
    // supply's answer to its own request (5.00 V and 0.500 A here) or an
    // empty field, and the run keeps the line's pace after a miss.
    void rowsAreRightOrEmpty_data()
    {
        QTest::addColumn<int>("lateEvery");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<int>("wrongFormEvery");
        QTest::addColumn<int>("leastSamples"); // in 4 s
        // Late within the wait: slow, but every value comes.
        QTest::newRow("one reply in 7 late by 105 ms") << 7 << 105 << 0 << 50;
        // Late past the wait: a miss, the gap, and a reply run together with
        // the late one, all empty fields.
        QTest::newRow("one reply in 5 late by 300 ms") << 5 << 300 << 0 << 20;
        QTest::newRow("one reading in 5 of the wrong form") << 0 << 0 << 5 << 50;
    }

    void rowsAreRightOrEmpty()
    {
        QFETCH(int, lateEvery);
        QFETCH(int, lateMs);
        QFETCH(int, wrongFormEvery);
        QFETCH(int, leastSamples);
        EmulatorOptions options; // the real line's timing
        options.lateReplyEvery = lateEvery;
        options.lateReplyMs = lateMs;
        options.wrongFormEvery = wrongFormEvery;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.Identify());
        LogRun run(&link, newLogFile(), 0);
        QVector<LogStep> steps;
        driveRun(run, 4000, &steps);
        QVERIFY(run.finish());

        const QVector<LogSample> samples = samplesOf(steps);
        int empty = 0;
        for (const LogSample &sample : samples) {
            QVERIFY2(!sample.hasVolts || sample.volts == 5.0, qPrintable(QString::number(sample.volts)));
            QVERIFY2(!sample.hasAmps || sample.amps == 0.5, qPrintable(QString::number(sample.amps)));
            empty += int(!sample.hasVolts) + int(!sample.hasAmps);
        }
        QCOMPARE(empty > 0, lateMs > 200 || wrongFormEvery > 0);
        // A sample takes about 23 ms on the wire; misses cost their wait and
        // the gap, never a second's pause.
        QVERIFY2(samples.size() >= leastSamples, qPrintable(QString::number(samples.size())));
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(LoggingTest)
#include "tst_logging.moc"
