// The logger's parts without a window: the rows and their formats, empty
// fields for values that did not come, the file names, a file written whole at
// least once a second and never in place of another, the chart's reduced
// series, and a log session against the emulator: its schedule, an unplug and
// the resume.

#include "core/link/serialhandler.h"
#include "core/sequences/logfile.h"
#include "core/sequences/logsession.h"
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

    // A new log never replaces a file, rows reach the file in whole batches
    // at least once a second, and closing writes the rest.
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
        QCOMPARE(fileBytes(path), logHeader());
        const LogSample sample = sampleAt(QDateTime::currentDateTime(), 0.5, true, 5.0, true, 0.5);
        writer.add(sample);
        QVERIFY(writer.flushIfDue());
        QCOMPARE(fileBytes(path), logHeader()); // not yet: less than a second
        QTest::qWait(1010);
        writer.add(sample);
        QVERIFY(writer.flushIfDue());
        QCOMPARE(fileBytes(path), logHeader() + logRow(sample) + logRow(sample));
        writer.add(sample);
        QVERIFY(writer.close());
        QCOMPARE(writer.rows(), 3);
        QCOMPARE(fileBytes(path).count('\n'), 4);
        QCOMPARE(fileBytes(QStringLiteral("SupplyData/Log_20260102-030405.csv")), QByteArray("earlier\n"));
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

    // Samples at whole periods from the start, none made up; at "max" none waits.
    void schedule()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        LogSession fast(&link, 0);
        QCOMPARE(fast.msToNext(), 0);
        const LogSample first = fast.sample();
        QVERIFY(first.hasVolts && first.hasAmps);
        QCOMPARE(first.volts, 5.0);
        QCOMPARE(first.amps, 0.5);

        LogSession paced(&link, 100);
        QVector<double> times;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1000) {
            times << paced.sample().elapsedS;
            QTest::qWait(paced.msToNext());
        }
        QVERIFY2(times.size() >= 9 && times.size() <= 11, qPrintable(QString::number(times.size())));
        for (int i = 0; i < times.size(); ++i)
            QVERIFY2(qAbs(times.at(i) - i * 0.1) < 0.03,
                     qPrintable(QStringLiteral("sample %1 at %2 s").arg(i).arg(times.at(i))));
        // A late sample does not shift the ones after it.
        QTest::qWait(250);
        const double late = paced.sample().elapsedS;
        QTest::qWait(paced.msToNext());
        const double next = paced.sample().elapsedS;
        QVERIFY2(qAbs(next - std::ceil(late * 10.0 + 1e-9) / 10.0) < 0.03,
                 qPrintable(QStringLiteral("%1 after %2").arg(next).arg(late)));
    }

    // Unplugged, the samples have empty values; the session opens the port
    // again every 2 s and goes on once the supply is back.
    void unplugAndResume()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        LogSession session(&link, 0);
        QVERIFY(session.sample().hasVolts);
        supply.emulator.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!session.sample().hasVolts && !link.port().isOpen(), 2000);
        const LogSample gone = session.sample();
        QVERIFY(!gone.hasVolts && !gone.hasAmps);
        QByteArray row = logRow(gone);
        QVERIFY(row.endsWith(",,,\n"));
        QVERIFY(supply.emulator.plugIn());
        supply.driveLoad(5.0, 1.0);
        QElapsedTimer clock;
        clock.start();
        LogSample back;
        while (!back.hasVolts && clock.elapsed() < 3000) {
            back = session.sample();
            QTest::qWait(20);
        }
        QVERIFY(back.hasVolts && back.hasAmps);
        QCOMPARE(back.volts, 5.0);
        QVERIFY2(clock.elapsed() <= 2200, qPrintable(QString::number(clock.elapsed())));
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(LoggingTest)
#include "tst_logging.moc"
