// The logger's parts without a window: the rows and their formats, empty
// fields for values that did not come, the file names, each row in its file
// the moment it is taken and never a file in place of another, the chart's
// reduced series, the charge and energy sums, the stop conditions, their
// texts and settings, and a log run against the emulator: its schedule, its
// end after its duration or on each condition with the output switched off
// when asked, and an unplug with neither spin nor flood and the resume, also
// of a line-dialect unit that ignores its input for a while after it is
// plugged back in.

#include "core/link/serialhandler.h"
#include "core/sequences/chargeenergy.h"
#include "core/sequences/logfile.h"
#include "core/sequences/logrun.h"
#include "core/sequences/reducedseries.h"
#include "core/sequences/stopconditions.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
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
#include <limits>
#include <memory>

Q_DECLARE_METATYPE(LogEnd)
Q_DECLARE_METATYPE(StopConditions)

namespace {

const double none = std::numeric_limits<double>::quiet_NaN();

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

// Samples at those times with those readings; `none` where there is none.
QVector<LogSample> samplesOf(const QVector<double> &times, const QVector<double> &volts, const QVector<double> &amps)
{
    QVector<LogSample> samples;
    for (int i = 0; i < times.size(); ++i)
        samples << sampleAt(QDateTime(), times.at(i), !std::isnan(volts.at(i)), volts.at(i), !std::isnan(amps.at(i)),
                            amps.at(i));
    return samples;
}

QVector<double> repeated(double value, int count)
{
    return QVector<double>(count, value);
}

QVector<double> spaced(double from, double step, int count)
{
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values << from + i * step;
    return values;
}

StopConditions conditionsWith(const std::function<void(StopConditions &)> &set)
{
    StopConditions conditions;
    set(conditions);
    return conditions;
}

bool near(double actual, double expected)
{
    return qAbs(actual - expected) <= 1e-9 * qAbs(expected) + 1e-15;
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
        const QByteArray sums = ",1.234568,0.000001\n";
        QTest::newRow("both, UTC") << 0 << true << true
                                   << "2026-12-15T08:30:05.042+00:00,12.345,12.35,0.501,6.188" + sums;
        QTest::newRow("both, +01:00") << 3600 << true << true
                                      << "2026-12-15T09:30:05.042+01:00,12.345,12.35,0.501,6.188" + sums;
        QTest::newRow("both, -05:30") << -19800 << true << true
                                      << "2026-12-15T03:00:05.042-05:30,12.345,12.35,0.501,6.188" + sums;
        QTest::newRow("offset with seconds, +01:30:45")
            << 5445 << true << true << "2026-12-15T10:01:05.042+01:31,12.345,12.35,0.501,6.188" + sums;
        QTest::newRow("no voltage") << 0 << false << true << "2026-12-15T08:30:05.042+00:00,12.345,,0.501," + sums;
        QTest::newRow("no current") << 0 << true << false << "2026-12-15T08:30:05.042+00:00,12.345,12.35,," + sums;
        QTest::newRow("nothing") << 0 << false << false << "2026-12-15T08:30:05.042+00:00,12.345,,," + sums;
    }

    void rows()
    {
        QFETCH(int, offsetS);
        QFETCH(bool, hasVolts);
        QFETCH(bool, hasAmps);
        QFETCH(QByteArray, row);
        const QDateTime utc(QDate(2026, 12, 15), QTime(8, 30, 5, 42), Qt::UTC);
        const QDateTime local = utc.toOffsetFromUtc(offsetS);
        LogSample sample = sampleAt(local, 12.3449, hasVolts, 12.3456, hasAmps, 0.5012);
        sample.chargeAh = 1.2345675;
        sample.energyWh = 0.00000051;
        QCOMPARE(logRow(sample), row);
        QCOMPARE(logHeader(), QByteArray("time,elapsed_s,voltage_V,current_A,power_W,charge_Ah,energy_Wh\n"));
    }

    // A sample's time is the instant it was taken with the offset the
    // system's zone has then, across a change to summer time, the zone read
    // when the run starts; Qt's own local time is the reference.
    void localTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<int>("offsetS");
        const QByteArray central = "CET-1CEST,M3.5.0,M10.5.0/3";
        QTest::newRow("winter") << central << QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5, 42), Qt::UTC) << 3600;
        QTest::newRow("summer") << central << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC) << 7200;
        QTest::newRow("last ms of winter time")
            << central << QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59, 999), Qt::UTC) << 3600;
        QTest::newRow("first ms of summer time")
            << central << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC) << 7200;
        QTest::newRow("half an hour, west")
            << QByteArray("<-0530>5:30") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 1), Qt::UTC) << -19800;
        QTest::newRow("UTC") << QByteArray("UTC0") << QDateTime(QDate(2026, 12, 18), QTime(9, 30), Qt::UTC) << 0;
        QTest::newRow("before 1970") << central << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)
                                     << 3600;
    }

    void localTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, utc);
        QFETCH(int, offsetS);
        const QByteArray before = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        readLocalZone();
        const qint64 ms = utc.toMSecsSinceEpoch();
        const QDateTime taken = localTimeAt(ms);
        const int qtOffset = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
        if (hadZone)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        readLocalZone();
        QCOMPARE(taken.toMSecsSinceEpoch(), ms);
        QCOMPARE(taken.offsetFromUtc(), offsetS);
        QCOMPARE(qtOffset, offsetS);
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

    // The trapezoid of current and of power between samples that both have
    // readings; a span next to one without them adds nothing and is counted
    // apart.
    void sums_data()
    {
        QTest::addColumn<QVector<double>>("times");
        QTest::addColumn<QVector<double>>("volts");
        QTest::addColumn<QVector<double>>("amps");
        QTest::addColumn<double>("chargeAh");
        QTest::addColumn<double>("energyWh");
        QTest::addColumn<double>("unmeasuredS");
        QTest::newRow("0.5 A at 5 V for 36 s")
            << spaced(0.0, 0.1, 361) << repeated(5.0, 361) << repeated(0.5, 361) << 0.005 << 0.025 << 0.0;
        QTest::newRow("0 to 1 A at 10 V over an hour")
            << spaced(0.0, 360.0, 11) << repeated(10.0, 11) << spaced(0.0, 0.1, 11) << 0.5 << 5.0 << 0.0;
        QTest::newRow("uneven times, a step") << QVector<double>{0.0, 10.0, 11.0} << repeated(1.0, 3)
                                              << QVector<double>{1.0, 1.0, 3.0} << 12.0 / 3600 << 12.0 / 3600 << 0.0;
        QTest::newRow("gaps without readings")
            << spaced(0.0, 1.0, 7) << QVector<double>{2.0, 2.0, none, 2.0, 2.0, none, none}
            << QVector<double>{1.0, 1.0, none, 1.0, 1.0, none, none} << 2.0 / 3600 << 4.0 / 3600 << 4.0;
        QTest::newRow("a voltage without its current")
            << spaced(0.0, 1.0, 4) << repeated(2.0, 4) << QVector<double>{1.0, 1.0, none, 1.0} << 1.0 / 3600
            << 2.0 / 3600 << 2.0;
        QTest::newRow("a single sample") << QVector<double>{0.5} << QVector<double>{5.0} << QVector<double>{0.5} << 0.0
                                         << 0.0 << 0.0;
    }

    void sums()
    {
        QFETCH(QVector<double>, times);
        QFETCH(QVector<double>, volts);
        QFETCH(QVector<double>, amps);
        QFETCH(double, chargeAh);
        QFETCH(double, energyWh);
        QFETCH(double, unmeasuredS);
        ChargeEnergy sums;
        for (const LogSample &sample : samplesOf(times, volts, amps))
            sums.add(sample);
        QVERIFY2(near(sums.chargeAh(), chargeAh), qPrintable(QString::number(sums.chargeAh(), 'g', 12)));
        QVERIFY2(near(sums.energyWh(), energyWh), qPrintable(QString::number(sums.energyWh(), 'g', 12)));
        QVERIFY2(near(sums.unmeasuredS(), unmeasuredS), qPrintable(QString::number(sums.unmeasuredS())));
    }

    // The condition a sample meets, given the samples before; a sample
    // without a reading meets none and breaks no time below.
    void conditionMet_data()
    {
        QTest::addColumn<StopConditions>("conditions");
        QTest::addColumn<QVector<double>>("times");
        QTest::addColumn<QVector<double>>("volts");
        QTest::addColumn<QVector<double>>("amps");
        QTest::addColumn<LogEnd>("end");
        QTest::addColumn<int>("atSample");
        const StopConditions low = conditionsWith([](StopConditions &c) {
            c.currentBelow = {true, 0.1};
            c.currentBelowForS = 1.0;
        });
        QTest::newRow("current below for its time")
            << low << spaced(0.0, 0.5, 5) << repeated(4.2, 5) << QVector<double>{0.5, 0.05, 0.05, 0.05, 0.05}
            << LogEnd::CurrentBelow << 3;
        QTest::newRow("current below, broken by a reading at the value")
            << low << spaced(0.0, 0.5, 6) << repeated(4.2, 6) << QVector<double>{0.05, 0.05, 0.1, 0.05, 0.05, 0.05}
            << LogEnd::CurrentBelow << 5;
        // Samples fall a few ms short of their schedule: the one that closes
        // the time ends the run, not the one a period later.
        QTest::newRow("current below, samples a few ms short of the time")
            << low << QVector<double>{0.0, 0.499, 0.998} << repeated(4.2, 3) << repeated(0.05, 3)
            << LogEnd::CurrentBelow << 2;
        QTest::newRow("current below for 60 s, a sample a minute") << conditionsWith([](StopConditions &c) {
            c.currentBelow = {true, 0.1};
            c.currentBelowForS = 60.0;
        }) << QVector<double>{0.0, 59.998} << repeated(4.2, 2) << repeated(0.05, 2)
                                                                   << LogEnd::CurrentBelow << 1;
        QTest::newRow("current below, a tenth of its time short")
            << low << QVector<double>{0.0, 0.5, 0.9} << repeated(4.2, 3) << repeated(0.05, 3) << LogEnd::Running << -1;
        QTest::newRow("current below, not broken by samples without one")
            << low << spaced(0.0, 0.5, 4) << repeated(4.2, 4) << QVector<double>{0.05, none, none, 0.05}
            << LogEnd::CurrentBelow << 3;
        QTest::newRow("current below, a sample without one meets nothing") << conditionsWith([](StopConditions &c) {
            c.currentBelow = {true, 0.1};
        }) << spaced(0.0, 1.0, 2) << repeated(4.2, 2) << QVector<double>{none, 0.05}
                                                                           << LogEnd::CurrentBelow << 1;
        QTest::newRow("current below, off") << conditionsWith([](StopConditions &c) {
            c.currentBelow = {false, 0.1};
        }) << spaced(0.0, 1.0, 3) << repeated(4.2, 3)
                                            << repeated(0.0, 3) << LogEnd::Running << -1;
        QTest::newRow("voltage above") << conditionsWith([](StopConditions &c) {
            c.voltageAbove = {true, 4.2};
        }) << spaced(0.0, 1.0, 3) << QVector<double>{4.2, none, 4.21}
                                       << repeated(1.0, 3) << LogEnd::VoltageAbove << 2;
        QTest::newRow("voltage below, not by a sample without one") << conditionsWith([](StopConditions &c) {
            c.voltageBelow = {true, 3.0};
        }) << spaced(0.0, 1.0, 3) << QVector<double>{3.0, none, 2.99}
                                                                    << repeated(1.0, 3) << LogEnd::VoltageBelow << 2;
        QTest::newRow("charge reached") << conditionsWith([](StopConditions &c) {
            c.charge = {true, 2.0 / 3600};
        }) << spaced(0.0, 1.0, 4) << repeated(1.0, 4)
                                        << repeated(1.0, 4) << LogEnd::ChargeReached << 2;
        QTest::newRow("energy reached") << conditionsWith([](StopConditions &c) {
            c.energy = {true, 5.0 / 3600};
        }) << spaced(0.0, 1.0, 4) << repeated(2.0, 4)
                                        << repeated(1.0, 4) << LogEnd::EnergyReached << 3;
        QTest::newRow("the first in the list when two are met") << conditionsWith([](StopConditions &c) {
            c.voltageAbove = {true, 1.0};
            c.voltageBelow = {true, 9.0};
        }) << spaced(0.0, 1.0, 1) << repeated(5.0, 1) << repeated(1.0, 1)
                                                                << LogEnd::VoltageAbove << 0;
    }

    void conditionMet()
    {
        QFETCH(StopConditions, conditions);
        QFETCH(QVector<double>, times);
        QFETCH(QVector<double>, volts);
        QFETCH(QVector<double>, amps);
        QFETCH(LogEnd, end);
        QFETCH(int, atSample);
        ChargeEnergy sums;
        std::optional<double> lowSince;
        const QVector<LogSample> samples = samplesOf(times, volts, amps);
        LogEnd met = LogEnd::Running;
        int i = 0;
        for (; i < samples.size() && met == LogEnd::Running; ++i) {
            LogSample sample = samples.at(i);
            sums.add(sample);
            sample.chargeAh = sums.chargeAh();
            sample.energyWh = sums.energyWh();
            met = metCondition(conditions, sample, &lowSince);
        }
        QCOMPARE(met, end);
        QCOMPARE(met == LogEnd::Running ? -1 : i - 1, atSample);
    }

    void stopTexts_data()
    {
        QTest::addColumn<LogEnd>("end");
        QTest::addColumn<StopConditions>("conditions");
        QTest::addColumn<double>("chargeAh");
        QTest::addColumn<double>("energyWh");
        QTest::addColumn<double>("unmeasuredS");
        QTest::addColumn<QString>("text");
        const StopConditions all = conditionsWith([](StopConditions &c) {
            c.currentBelow = {true, 0.1};
            c.currentBelowForS = 60;
            c.voltageAbove = {true, 14.4};
            c.voltageBelow = {true, 10.5};
            c.charge = {true, 2.0};
            c.energy = {true, 0.25};
            c.time = {true, 5400};
        });
        QTest::newRow("current below") << LogEnd::CurrentBelow << all << 1.234 << 4.567 << 0.0
                                       << "Stopped: current below 0.100 A for 60 s; 1:23:45, 1.234 Ah, 4.567 Wh";
        QTest::newRow("current below at once") << LogEnd::CurrentBelow << conditionsWith([](StopConditions &c) {
            c.currentBelow = {true, 0.05};
        }) << 0.1234 << 0.0456 << 0.0 << "Stopped: current below 0.050 A; 1:23:45, 123.4 mAh, 45.6 mWh";
        QTest::newRow("by hand") << LogEnd::Running << all << 0.0 << 0.0 << 0.0
                                 << "Stopped by hand; 1:23:45, 0.000 Ah, 0.000 Wh";
        QTest::newRow("voltage above") << LogEnd::VoltageAbove << all << 0.99994 << 0.99996 << 0.0
                                       << "Stopped: voltage above 14.40 V; 1:23:45, 999.9 mAh, 1.000 Wh";
        QTest::newRow("voltage below") << LogEnd::VoltageBelow << all << 1.0 << 12.0 << 0.0
                                       << "Stopped: voltage below 10.50 V; 1:23:45, 1.000 Ah, 12.000 Wh";
        QTest::newRow("charge reached") << LogEnd::ChargeReached << all << 2.0001 << 24.0 << 0.0
                                        << "Stopped: charge reached 2.000 Ah; 1:23:45, 2.000 Ah, 24.000 Wh";
        QTest::newRow("energy reached") << LogEnd::EnergyReached << all << 0.05 << 0.25 << 0.0
                                        << "Stopped: energy reached 250.0 mWh; 1:23:45, 50.0 mAh, 250.0 mWh";
        QTest::newRow("time elapsed, with time unmeasured")
            << LogEnd::DurationOver << all << 1.0 << 1.0 << 125.0
            << "Stopped: time elapsed 5400 s; 1:23:45, 1.000 Ah, 1.000 Wh, 0:02:05 without readings";
    }

    void stopTexts()
    {
        QFETCH(LogEnd, end);
        QFETCH(StopConditions, conditions);
        QFETCH(double, chargeAh);
        QFETCH(double, energyWh);
        QFETCH(double, unmeasuredS);
        QFETCH(QString, text);
        QCOMPARE(stopText(end, conditions, {5025.9, chargeAh, energyWh, unmeasuredS}), text);
    }

    // Each flag is "true" or off; each value a number in its range, or its
    // condition off with the fallback shown.
    void storedStopConditions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::addColumn<double>("value");
        QTest::newRow("flag true") << "LogStopCurrentBelow"
                                   << "true" << true << 0.2;
        QTest::newRow("flag True") << "LogStopCurrentBelow"
                                   << "True" << false << 0.2;
        QTest::newRow("flag 1") << "LogStopCurrentBelow"
                                << "1" << false << 0.2;
        QTest::newRow("current value -0") << "LogStopCurrentBelowValue"
                                          << "-0" << true << 0.0;
        QTest::newRow("current value above 5 A") << "LogStopCurrentBelowValue"
                                                 << "5.01" << false << 0.1;
        QTest::newRow("current value 12,5") << "LogStopCurrentBelowValue"
                                            << "12,5" << false << 0.1;
        QTest::newRow("for damaged") << "LogStopCurrentBelowFor"
                                     << "nan" << false << 0.2;
        QTest::newRow("voltage value 60") << "LogStopVoltageAboveValue"
                                          << "60" << true << 60.0;
        QTest::newRow("voltage value 60.5") << "LogStopVoltageAboveValue"
                                            << "60.5" << false << 30.0;
        QTest::newRow("voltage value 65") << "LogStopVoltageAboveValue"
                                          << "65" << false << 30.0;
        QTest::newRow("voltage below 65") << "LogStopVoltageBelowValue"
                                          << "65" << false << 0.0;
        QTest::newRow("charge value 0") << "LogStopChargeValue"
                                        << "0" << false << 1.0;
        QTest::newRow("energy value empty") << "LogStopEnergyValue"
                                            << "" << false << 1.0;
        QTest::newRow("time value inf") << "LogStopTimeValue"
                                        << "inf" << false << 3600.0;
    }

    void storedStopConditions()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(bool, on);
        QFETCH(double, value);
        StopConditions all;
        for (StopLimit *limit :
             {&all.currentBelow, &all.voltageAbove, &all.voltageBelow, &all.charge, &all.energy, &all.time})
            *limit = {true, 0.2};
        all.currentBelowForS = 30;
        all.outputOff = true;
        QMap<QString, QString> settings;
        for (const auto &setting : stopConditionSettings(all))
            settings.insert(QString::fromLatin1(setting.first), setting.second);
        QCOMPARE(settings.size(), 14);
        const auto read = [&](const char *k) { return settings.value(QString::fromLatin1(k)); };
        const StopConditions same = restoreStopConditions(read);
        QCOMPARE(same.voltageBelow.value, 0.2);
        QCOMPARE(same.currentBelowForS, 30.0);
        QVERIFY(same.time.on && same.outputOff);

        QVERIFY(settings.contains(key));
        settings.insert(key, stored);
        const StopConditions restored = restoreStopConditions(read);
        const QString condition = key.endsWith("For") ? QStringLiteral("LogStopCurrentBelow")
                                                      : key.left(key.indexOf(QLatin1String("Value")));
        const std::pair<const char *, const StopLimit *> limits[] = {
            {"LogStopCurrentBelow", &restored.currentBelow},
            {"LogStopVoltageAbove", &restored.voltageAbove},
            {"LogStopVoltageBelow", &restored.voltageBelow},
            {"LogStopCharge", &restored.charge},
            {"LogStopEnergy", &restored.energy},
            {"LogStopTime", &restored.time},
        };
        for (const auto &limit : limits) {
            const bool changed = condition == QLatin1String(limit.first);
            QCOMPARE(limit.second->on, changed ? on : true);
            QCOMPARE(limit.second->value, changed ? value : 0.2);
        }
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

    // A sample starts at its whole period from the start, or at once after
    // one that ran late; a period missed whole is not made up. On a fake
    // clock, with samples that take the line's time: the mean period is the
    // one asked for, or the line's limit.
    void nextSample_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("slowEvery"); // every so many samples one takes 250 ms; 0 none
        QTest::addColumn<int>("samples");   // in 10 s
        QTest::newRow("20 ms, shorter than a sample: the line's pace") << 20 << 0 << 435;
        QTest::newRow("30 ms") << 30 << 0 << 334;
        QTest::newRow("100 ms") << 100 << 0 << 100;
        // The sample due at 1000 starts late, at 1150; the next at 1200.
        QTest::newRow("100 ms, one sample in ten takes 250 ms") << 100 << 10 << 91;
    }

    void nextSample()
    {
        QFETCH(int, periodMs);
        QFETCH(int, slowEvery);
        QFETCH(int, samples);
        const qint64 sampleMs = 23; // VOUT1? and IOUT1? with their replies at 9600 baud
        QVector<qint64> starts;
        qint64 nowMs = 0;
        qint64 dueMs = 0;
        for (qint64 startedMs = 0; startedMs < 10000; startedMs = qMax(nowMs, dueMs)) {
            starts << startedMs;
            nowMs = startedMs;
            nowMs += slowEvery > 0 && starts.size() % slowEvery == 0 ? 250 : sampleMs;
            dueMs = nextSampleStartMs(periodMs, startedMs, nowMs);
            QVERIFY(dueMs >= nowMs);
        }
        QCOMPARE(starts.size(), samples);
        // Never two samples in one period.
        for (int i = 1; i < starts.size(); ++i)
            QVERIFY(starts.at(i) / periodMs > starts.at(i - 1) / periodMs);
        if (slowEvery > 0)
            QCOMPARE(starts.mid(9, 3), (QVector<qint64>{900, 1150, 1200}));
    }

    // On the line itself: a period shorter than a sample takes (about 23 ms)
    // starts each sample the moment the one before has ended.
    void periodShorterThanASample()
    {
        EmulatedSupply supply(EmulatorOptions{}); // the real line's timing
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.Identify());
        LogRun run(&link, newLogFile(), 20);
        QVector<LogStep> steps;
        driveRun(run, 1000, &steps);
        const QVector<LogSample> samples = samplesOf(steps);
        QVERIFY2(samples.size() >= 10, qPrintable(QString::number(samples.size())));
        for (const LogStep &step : steps) {
            if (step.sample)
                QCOMPARE(step.msToNext, 0);
        }
        QVERIFY(run.finish());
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
        LogRun run(&link, newLogFile(), periodMs, conditionsWith([&](StopConditions &c) {
            c.time = {true, durationMs / 1000.0};
        }));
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

    // Each condition ends the run at the sample that meets it, which is the
    // file's last row; the output is switched off, and checked in the status,
    // when the conditions ask for it and only then. Readings in a wrong form
    // or garbage meet nothing and add nothing.
    void conditionsEndTheRun_data()
    {
        QTest::addColumn<StopConditions>("conditions");
        QTest::addColumn<int>("wrongFormEvery");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<LogEnd>("end");
        QTest::addColumn<QString>("reason");
        const auto offAtStop = [](const std::function<void(StopConditions &)> &set) {
            return conditionsWith([&](StopConditions &c) {
                set(c);
                c.outputOff = true;
            });
        };
        const StopConditions low = offAtStop([](StopConditions &c) {
            c.currentBelow = {true, 0.6};
            c.currentBelowForS = 0.3;
        });
        QTest::newRow("current below") << low << 0 << false << false << LogEnd::CurrentBelow
                                       << "Stopped: current below 0.600 A for 0.3 s; ";
        QTest::newRow("current below, one reading in three in a wrong form")
            << low << 3 << false << false << LogEnd::CurrentBelow << "Stopped: current below 0.600 A for 0.3 s; ";
        QTest::newRow("voltage above") << offAtStop([](StopConditions &c) {
            c.voltageAbove = {true, 4.9};
        }) << 0 << false << false << LogEnd::VoltageAbove
                                       << "Stopped: voltage above 4.90 V; ";
        QTest::newRow("voltage below") << offAtStop([](StopConditions &c) {
            c.voltageBelow = {true, 5.1};
        }) << 0 << false << false << LogEnd::VoltageBelow
                                       << "Stopped: voltage below 5.10 V; ";
        QTest::newRow("charge reached") << offAtStop([](StopConditions &c) {
            c.charge = {true, 0.00005};
        }) << 0 << false << false << LogEnd::ChargeReached
                                        << "Stopped: charge reached 0.1 mAh; ";
        QTest::newRow("energy reached") << offAtStop([](StopConditions &c) {
            c.energy = {true, 0.0002};
        }) << 0 << false << false << LogEnd::EnergyReached
                                        << "Stopped: energy reached 0.2 mWh; ";
        QTest::newRow("time elapsed") << offAtStop([](StopConditions &c) {
            c.time = {true, 0.4};
        }) << 0 << false << false << LogEnd::DurationOver
                                      << "Stopped: time elapsed 0.4 s; ";
        QTest::newRow("garbage meets nothing") << offAtStop([](StopConditions &c) {
            c.currentBelow = {true, 0.6};
            c.voltageBelow = {true, 5.1};
            c.time = {true, 0.4};
        }) << 0 << true << false << LogEnd::DurationOver
                                               << "Stopped: time elapsed 0.4 s; ";
        QTest::newRow("output stuck on") << offAtStop([](StopConditions &c) {
            c.voltageAbove = {true, 4.9};
        }) << 0 << false << true << LogEnd::VoltageAbove
                                         << "Stopped: voltage above 4.90 V; ";
        QTest::newRow("output left on") << conditionsWith([](StopConditions &c) {
            c.voltageAbove = {true, 4.9};
        }) << 0 << false << false << LogEnd::VoltageAbove
                                        << "Stopped: voltage above 4.90 V; ";
        QTest::newRow("stopped by hand") << offAtStop([](StopConditions &c) {
            c.voltageAbove = {true, 5.0};
        }) << 0 << false << false << LogEnd::Running
                                         << "Stopped by hand; ";
    }

    void conditionsEndTheRun()
    {
        QFETCH(StopConditions, conditions);
        QFETCH(int, wrongFormEvery);
        QFETCH(bool, garbage);
        QFETCH(bool, stuck);
        QFETCH(LogEnd, end);
        QFETCH(QString, reason);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.Identify());
        EmulatorOptions options = supply.emulator.options();
        options.wrongFormEvery = wrongFormEvery;
        options.garbageReplies = garbage;
        options.outputStuck = stuck;
        supply.emulator.setOptions(options);
        supply.emulator.clearTranscript();

        LogRun run(&link, newLogFile(), 0, conditions);
        QVector<LogStep> steps;
        driveRun(run, end == LogEnd::Running ? 300 : 3000, &steps);
        QCOMPARE(steps.last().end, end);
        QCOMPARE(run.end(), end);
        QVERIFY(run.finish());
        QVERIFY2(run.endText().startsWith(reason), qPrintable(run.endText()));

        // Switched off when a condition ended the run and asked for it, and
        // checked in the status: a unit held on is sent OUT0 once more, and
        // its status read once more to tell it from one that did not come.
        const bool switchedOff = conditions.outputOff && end != LogEnd::Running;
        QCOMPARE(steps.last().outputOff.has_value(), switchedOff);
        if (switchedOff)
            QCOMPARE(*steps.last().outputOff, stuck ? SwitchOutcome::Refused : SwitchOutcome::Done);
        QCOMPARE(supply.emulator.state().outputOn, !switchedOff || stuck);
        const QStringList sent = supply.commands();
        const QStringList switchOff = sent.mid(sent.indexOf("OUT0"));
        QCOMPARE(sent.contains("OUT0"), switchedOff);
        const QStringList once{"OUT0", "STATUS?"};
        if (switchedOff)
            QCOMPARE(switchOff, stuck ? once + once + QStringList{"STATUS?"} : once);

        // The sums cover the time between readings, at 0.5 A and 5 V; the
        // last row, the one that met the condition, holds them.
        const QVector<LogSample> samples = samplesOf(steps);
        QCOMPARE(run.writer().rows(), samples.size());
        const double covered = samples.last().elapsedS - samples.first().elapsedS - run.sums().unmeasuredS();
        QVERIFY(near(run.sums().chargeAh(), 0.5 * covered / 3600));
        QVERIFY(near(run.sums().energyWh(), 2.5 * covered / 3600));
        QCOMPARE(run.sums().unmeasuredS() > 0.0, garbage || wrongFormEvery > 0);
        QCOMPARE(samples.last().chargeAh, run.sums().chargeAh());
        const QList<QByteArray> rows = fileBytes("SupplyData/" + run.writer().fileName()).trimmed().split('\n');
        QVERIFY(rows.last().endsWith(',' + QByteArray::number(run.sums().chargeAh(), 'f', 6) + ','
                                     + QByteArray::number(run.sums().energyWh(), 'f', 6)));
        if (end == LogEnd::CurrentBelow)
            QVERIFY(samples.last().elapsedS >= 0.25);
        if (end == LogEnd::ChargeReached)
            QVERIFY(run.sums().chargeAh() >= 0.00005 && samples.at(samples.size() - 2).chargeAh < 0.00005);
    }

    // At a period, the time below a value counts from the period of the
    // first low sample, however late in it that sample started: 1 s at
    // "500ms" ends at the third sample, not the fourth.
    void currentBelowOnTheSchedule()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0); // 0.5 A
        SerialHandler link;
        QVERIFY(link.OpenPort(1));
        QVERIFY(link.Identify());
        LogRun run(&link, newLogFile(), 500, conditionsWith([](StopConditions &c) {
            c.currentBelow = {true, 0.6};
            c.currentBelowForS = 1.0;
        }));
        QTest::qWait(200); // the first sample starts late in its period
        QVector<LogStep> steps;
        driveRun(run, 3000, &steps);
        QCOMPARE(steps.last().end, LogEnd::CurrentBelow);
        const QVector<LogSample> samples = samplesOf(steps);
        QCOMPARE(samples.size(), 3);
        QVERIFY2(samples.first().elapsedS >= 0.2, qPrintable(QString::number(samples.first().elapsedS)));
        QVERIFY(run.finish());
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
        QVERIFY(logRow(gone.last()).contains(",,,,"));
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
    // empty field, and the run keeps the line's pace after a miss: no sample
    // waits for the next, as one from a supply that does not answer at all
    // would. The counts hold on a loaded machine, where the emulator's own
    // pacing thread may stall for more than ten byte times inside a reply,
    // which the link then refuses as cut short.
    void rowsAreRightOrEmpty_data()
    {
        QTest::addColumn<int>("lateEvery");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<int>("wrongFormEvery");
        QTest::addColumn<bool>("lost");        // whether values are lost to the fault
        QTest::addColumn<int>("leastSamples"); // in 4 s, a fraction of what comes on an idle machine
        // Late within the wait: slow, but the values come; a wait shorter
        // than the delay would lose one reply in 7, and more in the gaps.
        QTest::newRow("one reply in 7 late by 105 ms") << 7 << 105 << 0 << false << 25;
        // Late past the wait: a miss, the gap, and a reply run together with
        // the late one, all empty fields.
        QTest::newRow("one reply in 5 late by 300 ms") << 5 << 300 << 0 << true << 8;
        QTest::newRow("one reading in 5 of the wrong form") << 0 << 0 << 5 << true << 20;
    }

    void rowsAreRightOrEmpty()
    {
        QFETCH(int, lateEvery);
        QFETCH(int, lateMs);
        QFETCH(int, wrongFormEvery);
        QFETCH(bool, lost);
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
        QVERIFY2(samples.size() >= leastSamples, qPrintable(QString::number(samples.size())));
        int empty = 0;
        for (const LogSample &sample : samples) {
            QVERIFY2(!sample.hasVolts || sample.volts == 5.0, qPrintable(QString::number(sample.volts)));
            QVERIFY2(!sample.hasAmps || sample.amps == 0.5, qPrintable(QString::number(sample.amps)));
            empty += int(!sample.hasVolts) + int(!sample.hasAmps);
        }
        const QString counts = QStringLiteral("%1 of %2 values empty").arg(empty).arg(2 * samples.size());
        if (lost)
            QVERIFY2(empty > 0, qPrintable(counts));
        else
            QVERIFY2(empty * 30 <= 2 * samples.size(), qPrintable(counts));
        for (const LogStep &step : steps) {
            if (step.sample)
                QCOMPARE(step.msToNext, 0);
        }
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(LoggingTest)
#include "tst_logging.moc"
