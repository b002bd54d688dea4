// voltiqon-cli against the emulator: each command's bytes on the wire, its
// output and its exit status; bad values and bad usage (nothing on the wire);
// a silent supply; a port that does not exist; and play against the
// emulator's transcript.

#include "support/emulatedsupply.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

// Runs the command-line tool as a process of its own against an emulated supply and checks what
// came out of both ends: exit status, output and error text from the tool, commands or raw bytes
// from the emulator. Most tests plug the supply in first, run the tool to its end through one
// helper, and then compare. The expected statuses are 0 for success, 1 for a setting the supply
// did not confirm, 2 for a refused value or usage, 3 for a port that is not there and 4 for a
// supply that does not answer. Sequence and log files have relative names, so the test and the
// tool must share a working directory.
struct Outcome
{
    int status;
    QString out;
    QString err;
    qint64 ms;
};

// Blocks until the tool has ended, so the emulator has to answer without this thread's event loop.
// A tool that did not exit normally gives -1, which matches none of the statuses expected here.
// The time includes the start of the process.
Outcome runTool(const QStringList &arguments)
{
    QProcess tool;
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral(VOLTIQON_CLI), arguments);
    tool.waitForFinished(10000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError()),
            clock.elapsed()};
}

// A row of the logger, whole.
QRegularExpression wholeRow()
{
    // Voltage, current and power may each be empty, but their commas may not be missing: a row
    // ending in "12.345,,," matches, one cut off after "12.345,12.35" does not. The decimals are
    // fixed at two for volts and three for the rest.
    return QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,\d+\.\d{3},)"
                                             R"((\d+\.\d{2})?,(\d+\.\d{3})?,(\d+\.\d{3})?$)"));
}

// The rows of a log file, without its header.
QList<QByteArray> fileRows(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives no rows, so the callers' checks for a least number of
    // rows fail.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting gives at least one element even for an empty file, so there is a first one to
    // remove.
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeFirst();
    // Text that ends in a line break leaves an empty last element: "h\na\n" splits into "h", "a"
    // and "", and only "a" is returned. A last row without its line break stays in the list, so
    // the callers still see it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Replaces a file of the same name, so each data row starts from the same contents. The file is
// closed on return, before the tool opens it. A failed open marks the test as failed but leaves
// only this function; the caller goes on.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class CliTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void commands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("port");
        // Either "model " and a name for the emulator to take on, or "read-back off", or null for
        // the default unit.
        QTest::addColumn<QString>("fault");
        // What follows the identity request, which the test itself puts in front. The column is
        // not looked at for the identify command, whose rows may leave it empty.
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("status");
        const QString korad = QStringLiteral("korad");
        const QString none;
        QTest::newRow("identify") << QStringList{"identify"} << korad << none << QStringList{"*IDN?"}
                                  << "KORAD EMU3005 V2.1 SN:00000001\n"
                                     "Unknown unit (KORAD EMU3005 V2.1 SN:00000001): 30 V, 5 A\n"
                                  << 0;
        QTest::newRow("status") << QStringList{"status"} << korad << none << QStringList{"STATUS?"}
                                << "Beep:on Output:on Mode:CV\n"
                                << 0;
        QTest::newRow("read") << QStringList{"read"} << korad << none << QStringList{"VOUT1?", "IOUT1?"}
                              << "5.00 0.500\n"
                              << 0;
        // A setting is sent with two digits before the point and then read back to confirm it; 12
        // becomes 12.00 here, and 0 becomes 00.00 below.
        QTest::newRow("set-voltage 12") << QStringList{"set-voltage", "12"} << korad << none
                                        << QStringList{"VSET1:12.00", "VSET1?"} << "" << 0;
        // The rating itself is still accepted; 30.01 is refused in the bad usage rows.
        QTest::newRow("set-voltage 30") << QStringList{"set-voltage", "30"} << korad << none
                                        << QStringList{"VSET1:30.00", "VSET1?"} << "" << 0;
        QTest::newRow("set-voltage 0") << QStringList{"set-voltage", "0"} << korad << none
                                       << QStringList{"VSET1:00.00", "VSET1?"} << "" << 0;
        // Currents go out with three decimals and one digit before the point, unlike voltages.
        QTest::newRow("set-current 0.5") << QStringList{"set-current", "0.5"} << korad << none
                                         << QStringList{"ISET1:0.500", "ISET1?"} << "" << 0;
        // Switches have no value to read back, so the status request confirms them. The same holds
        // for ovp, ocp, beep, save and recall below.
        QTest::newRow("output off") << QStringList{"output", "off"} << korad << none << QStringList{"OUT0", "STATUS?"}
                                    << "" << 0;
        QTest::newRow("output on") << QStringList{"output", "on"} << korad << none << QStringList{"OUT1", "STATUS?"}
                                   << "" << 0;
        QTest::newRow("port COM7") << QStringList{"--port", "COM7", "read"} << "COM7" << none
                                   << QStringList{"VOUT1?", "IOUT1?"} << "5.00 0.500\n"
                                   << 0;
        // The path and the bare name must lead to the same port: the supply is plugged in as
        // "korad" and asked for as "/dev/korad".
        QTest::newRow("port path") << QStringList{"--port", "/dev/korad", "read"} << korad << none
                                   << QStringList{"VOUT1?", "IOUT1?"} << "5.00 0.500\n"
                                   << 0;
        // Members of the family: the model, the dialect and the ratings found on the way.
        QTest::newRow("identify 72-2550") << QStringList{"identify"} << korad << "model 72-2550" << QStringList{}
                                          << "TENMA72-2550V2.0\nTenma 72-2550: 60 V, 3 A\n"
                                          << 0;
        QTest::newRow("identify KA3005PS") << QStringList{"identify"} << korad << "model KA3005PS" << QStringList{}
                                           << "KORAD KA3005PS V5.8 SN:00000002\nKorad KA3005P: 30 V, 5 A\n"
                                           << 0;
        // Above the 30 V assumed for an unknown unit, so this passes only if the rating comes from
        // the identity.
        QTest::newRow("45 V on a 60 V unit") << QStringList{"set-voltage", "45"} << korad << "model 72-2550"
                                             << QStringList{"VSET1:45.00", "VSET1?"} << "" << 0;
        // Refused after the identity is read and before any setting is sent, so the identity
        // request is all that reaches the supply.
        QTest::newRow("4 A on a 3 A unit")
            << QStringList{"set-current", "4"} << korad << "model 72-2535" << QStringList{} << "" << 2;
        QTest::newRow("read in the line dialect")
            << QStringList{"read"} << korad << "model KA3005PS" << QStringList{"VOUT1?", "IOUT1?"} << "5.00 0.500\n"
            << 0;
        QTest::newRow("set in the line dialect") << QStringList{"set-voltage", "7.5"} << korad << "model LABPS3005DN"
                                                 << QStringList{"VSET1:07.50", "VSET1?"} << "" << 0;
        // The supply's own functions.
        QTest::newRow("ovp on") << QStringList{"ovp", "on"} << korad << none << QStringList{"OVP1", "STATUS?"} << ""
                                << 0;
        QTest::newRow("ocp on") << QStringList{"ocp", "on"} << korad << none << QStringList{"OCP1", "STATUS?"} << ""
                                << 0;
        QTest::newRow("beep off") << QStringList{"beep", "off"} << korad << none << QStringList{"BEEP0", "STATUS?"}
                                  << "" << 0;
        QTest::newRow("save 5") << QStringList{"save", "5"} << korad << none << QStringList{"SAV5", "STATUS?"} << ""
                                << 0;
        QTest::newRow("recall 1") << QStringList{"recall", "1"} << korad << none << QStringList{"RCL1", "STATUS?"} << ""
                                  << 0;
        QTest::newRow("ovp in the line dialect")
            << QStringList{"ovp", "on"} << korad << "model KA3005PS" << QStringList{"OVP1", "STATUS?"} << "" << 0;
        // The read-back is off by 0.5, so it never agrees with the value sent. The tool sets and
        // asks a second time, then gives up with status 1.
        QTest::newRow("set not confirmed") << QStringList{"set-voltage", "12"} << korad << "read-back off"
                                           << QStringList{"VSET1:12.00", "VSET1?", "VSET1:12.00", "VSET1?"} << "" << 1;
        QTest::newRow("current not confirmed")
            << QStringList{"set-current", "1"} << korad << "read-back off"
            << QStringList{"ISET1:1.000", "ISET1?", "ISET1:1.000", "ISET1?"} << "" << 1;
    }

    void commands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, port);
        QFETCH(QString, fault);
        QFETCH(QStringList, sent);
        QFETCH(QString, out);
        QFETCH(int, status);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        // The prefix is six characters long, so "model 72-2550" leaves "72-2550". An unknown name
        // fails the row here instead of quietly testing the default unit.
        if (fault.startsWith("model "))
            QVERIFY(applyModel(&options, fault.mid(6).toStdString()));
        if (fault == "read-back off") {
            options.voltageReadBackOffset = 0.5;
            options.currentReadBackOffset = 0.5;
        }
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs(port));
        // Gives the 5.00 V and 0.500 A that the read rows expect.
        supply.driveLoad(5.0, 1.0);

        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.out, out);
        // A failure is told in exactly one line, and success leaves no line on standard error.
        QCOMPARE(outcome.err.count('\n'), status == 0 ? 0 : 1);
        // Every call asks for the identity first: it tells the model and the dialect.
        QCOMPARE(supply.commands(), QStringList{"*IDN?"} + (arguments.contains("identify") ? QStringList() : sent));
    }

    // Nothing reaches the wire for a value that is not a number in range or
    // for bad usage: exit 2 and one line that says what is wrong.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("received");
        // None of these needs the unit's rating to be refused, so not even the identity is asked
        // for; a negative value is below the range of any unit.
        for (const QString value : {"12,5", "nan", "inf", "-inf", "", "-1", "12V", "0x10"})
            QTest::newRow(qPrintable("set-voltage " + value)) << QStringList{"set-voltage", value} << QByteArray();
        for (const QString value : {"-0.5", "nan", ""})
            QTest::newRow(qPrintable("set-current " + value)) << QStringList{"set-current", value} << QByteArray();
        // A number above the rating is refused once the unit has told its model.
        for (const QString value : {"1e308", "30.01"})
            QTest::newRow(qPrintable("set-voltage " + value))
                << QStringList{"set-voltage", value} << QByteArray("*IDN?");
        // One step of the three decimals above the 5 A of the default unit.
        QTest::newRow("set-current 5.001") << QStringList{"set-current", "5.001"} << QByteArray("*IDN?");
        QTest::newRow("no command") << QStringList{} << QByteArray();
        QTest::newRow("unknown command") << QStringList{"reboot"} << QByteArray();
        QTest::newRow("missing value") << QStringList{"set-voltage"} << QByteArray();
        QTest::newRow("extra value") << QStringList{"read", "now"} << QByteArray();
        QTest::newRow("output maybe") << QStringList{"output", "maybe"} << QByteArray();
        QTest::newRow("ovp without state") << QStringList{"ovp"} << QByteArray();
        QTest::newRow("beep loud") << QStringList{"beep", "loud"} << QByteArray();
        // Memories run from 1 to 5: save 5 and recall 1 pass above, 0 and 6 are refused.
        QTest::newRow("save 0") << QStringList{"save", "0"} << QByteArray();
        QTest::newRow("recall 6") << QStringList{"recall", "6"} << QByteArray();
        QTest::newRow("recall x") << QStringList{"recall", "x"} << QByteArray();
        // A name the tool does not know is bad usage, status 2; a known name with nothing behind
        // it, such as COM9 in missingPort, gives 3.
        QTest::newRow("unknown port") << QStringList{"--port", "COM17", "read"} << QByteArray();
        QTest::newRow("port without name") << QStringList{"--port"} << QByteArray();
        QTest::newRow("play without file") << QStringList{"play"} << QByteArray();
        QTest::newRow("play missing file") << QStringList{"play", "no-such-file.csv"} << QByteArray();
        // The file exists but has a current column and no voltage column. The rows after it use a
        // good sequence, so only the option can be at fault.
        QTest::newRow("play not a sequence") << QStringList{"play", "measurement.csv"} << QByteArray();
        QTest::newRow("play bad step") << QStringList{"play", "sequence.csv", "--step", "fast"} << QByteArray();
        QTest::newRow("play negative step") << QStringList{"play", "sequence.csv", "--step", "-5"} << QByteArray();
        QTest::newRow("play unknown option") << QStringList{"play", "sequence.csv", "--stp", "5"} << QByteArray();
    }

    void badUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, received);
        writeFile("measurement.csv", "Messung,Strom/A\n1,0.5\n");
        writeFile("sequence.csv", "Zeile,Spannung/V\n1,5\n");
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, 2);
        QCOMPARE(outcome.err.count('\n'), 1);
        QVERIFY(outcome.err.startsWith("voltiqon-cli: "));
        // Bytes written just before the tool ended may still be on their way to the emulator;
        // without the wait they could be missed.
        QTest::qWait(30);
        // Raw bytes rather than commands, so that a fragment of a command would show as well.
        QCOMPARE(supply.received(), received);
    }

    // A supply that does not answer: exit 4 within 2 s, whatever was asked.
    void silentSupply_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("identify") << QStringList{"identify"};
        QTest::newRow("status") << QStringList{"status"};
        QTest::newRow("read") << QStringList{"read"};
        QTest::newRow("set-voltage") << QStringList{"set-voltage", "5"};
        QTest::newRow("set-current") << QStringList{"set-current", "1"};
        QTest::newRow("output") << QStringList{"output", "on"};
        QTest::newRow("play") << QStringList{"play", "sequence.csv", "--step", "0"};
        // The log must give up like the other commands instead of writing empty rows until its
        // duration is over.
        QTest::newRow("log") << QStringList{"log", "--duration", "1"};
    }

    void silentSupply()
    {
        QFETCH(QStringList, arguments);
        writeFile("sequence.csv", "Zeile,Spannung/V\n1,5\n2,6\n");
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = true;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, 4);
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: the supply did not answer\n"));
        QVERIFY2(outcome.ms < 2000, qPrintable(QString::number(outcome.ms)));
    }

    // No supply is plugged in here. The limit of 1 s makes sure the tool does not wait for the
    // port to appear.
    void missingPort()
    {
        const Outcome outcome = runTool({"--port", "COM9", "read"});
        QCOMPARE(outcome.status, 3);
        QCOMPARE(outcome.err.count('\n'), 1);
        QVERIFY2(outcome.ms < 1000, qPrintable(QString::number(outcome.ms)));
    }

    // Rows in file order, each step at least --step apart; values out of
    // range read as 0, as everywhere.
    void play()
    {
        // 35 V is beyond the 30 V of the unit, so its row is sent as 00.00 and not skipped.
        writeFile("sequence.csv", "Zeile,Spannung/V\n1,1\n2,2.5\n3,35\n4,12\n");
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool({"play", "sequence.csv", "--step", "150"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(supply.commands(),
                 (QStringList{"*IDN?", "VSET1:01.00", "VSET1?", "VSET1:02.50", "VSET1?", "VSET1:00.00", "VSET1?",
                              "VSET1:12.00", "VSET1?"}));
        // Negative means no setting seen yet, so the first one has nothing to be compared with.
        double previous = -1.0;
        for (const TranscriptEntry &entry : supply.emulator.transcript()) {
            // Passes over the identity request and the read-backs; only the settings are timed.
            if (entry.command.rfind("VSET1:", 0) != 0)
                continue;
            // 1 ms less than the step, to allow for rounding and timing between the two processes.
            if (previous >= 0.0)
                QVERIFY2(entry.timeMs - previous >= 149.0, qPrintable(QString::number(entry.timeMs - previous)));
            previous = entry.timeMs;
        }
        // Four rows have three gaps of 150 ms between them.
        QVERIFY(outcome.ms >= 450);
    }

    // log: the rows of the logger, to standard output or a file, at "max" or
    // at a period, ended by its duration, by Ctrl+C or by a kill.
    void logToStandardOutput()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        const Outcome outcome = runTool({"log", "--period", "max", "--duration", "1"});
        QCOMPARE(outcome.status, 0);
        const QStringList lines = outcome.out.split('\n');
        QCOMPARE(lines.first(), QStringLiteral("time,elapsed_s,voltage_V,current_A,power_W"));
        QCOMPARE(lines.last(), QString()); // the last row is ended too
        // Leaves out the header and the empty piece after the last line break: of four pieces, the
        // two in the middle are rows.
        const QStringList rows = lines.mid(1, lines.size() - 2);
        QVERIFY2(rows.size() >= 40, qPrintable(QString::number(rows.size())));
        for (const QString &row : rows) {
            QVERIFY2(wholeRow().match(row).hasMatch(), qPrintable(row));
            // The power is the product of the other two: 5.00 V times 0.500 A is 2.500 W.
            QVERIFY2(row.endsWith(QLatin1String(",5.00,0.500,2.500")), qPrintable(row));
        }
    }

    void logAtAPeriod()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool({"log", "--period", "200", "--duration", "1.1", "--out", "period.csv"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out, QString());
        const QList<QByteArray> rows = fileRows("period.csv");
        // Samples are due at 0, 0.2 and so on to 1.0 s, six in all; one more or less is allowed.
        QVERIFY2(rows.size() >= 5 && rows.size() <= 7, qPrintable(QString::number(rows.size())));
        for (int i = 0; i < rows.size(); ++i) {
            const double elapsed = rows.at(i).split(',').at(1).toDouble();
            // Measured against the start and not against the row before, so a small delay that
            // added up from row to row would fail.
            QVERIFY2(qAbs(elapsed - 0.2 * i) < 0.03, rows.at(i).constData());
        }
    }

    // Ctrl+C ends the log with every row in the file; a kill leaves every
    // row up to the last second, and no part of a row.
    void logInterruptedOrKilled_data()
    {
        QTest::addColumn<int>("signal");
        // About 26 rows are due in the 2550 ms before the signal, from 0 to 2.5 s. Ctrl+C may fall
        // two short for the start of the tool, a kill seven.
        QTest::addColumn<int>("leastRows");
        QTest::newRow("Ctrl+C") << int(SIGINT) << 24;
        QTest::newRow("killed") << int(SIGKILL) << 19;
    }

    void logInterruptedOrKilled()
    {
        QFETCH(int, signal);
        QFETCH(int, leastRows);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QProcess tool;
        // Started directly, because runTool returns only after the end and the signal has to come
        // while the log is running.
        tool.start(QStringLiteral(VOLTIQON_CLI), {"log", "--period", "100", "--out", "ended.csv"});
        QVERIFY(tool.waitForStarted());
        QTest::qWait(2550);
        ::kill(static_cast<pid_t>(tool.processId()), signal);
        QVERIFY(tool.waitForFinished(3000));
        // A killed process has no exit code of its own, so only Ctrl+C is checked for a proper
        // end.
        if (signal == SIGINT)
            QCOMPARE(tool.exitCode(), 0);
        QFile file(QStringLiteral("ended.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("time,elapsed_s,voltage_V,current_A,power_W\n"));
        // Together with the check of each row below, this shows that the file does not stop in the
        // middle of a row.
        QVERIFY(text.endsWith('\n'));
        const QList<QByteArray> rows = fileRows("ended.csv");
        QVERIFY2(rows.size() >= leastRows, qPrintable(QString::number(rows.size())));
        for (const QByteArray &row : rows)
            QVERIFY2(wholeRow().match(QString::fromLatin1(row)).hasMatch(), row.constData());
    }

    void logBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Zero is not another way to ask for the fastest pace; that is spelled "max".
        QTest::newRow("period 0") << QStringList{"log", "--period", "0"};
        QTest::newRow("period fast") << QStringList{"log", "--period", "fast"};
        // The period is a whole number of milliseconds, while a duration may have a fraction, as
        // in the 1.1 s above.
        QTest::newRow("period 1.5") << QStringList{"log", "--period", "1.5"};
        QTest::newRow("duration -1") << QStringList{"log", "--duration", "-1"};
        QTest::newRow("duration nan") << QStringList{"log", "--duration", "nan"};
        QTest::newRow("out without file") << QStringList{"log", "--out"};
        QTest::newRow("unknown option") << QStringList{"log", "--every", "5"};
    }

    void logBadOptions()
    {
        QFETCH(QStringList, arguments);
        EmulatedSupply supply;
        // The port is there and would answer, so an empty wire comes from the refusal and not from
        // a missing supply.
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, 2);
        QCOMPARE(outcome.err.count('\n'), 1);
        QTest::qWait(30);
        QCOMPARE(supply.received(), QByteArray());
    }

    void helpAndVersion()
    {
        const Outcome help = runTool({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith("Usage: voltiqon-cli [--port NAME] COMMAND [ARGUMENTS]"));
        // A new command has to be added here by hand, or its absence from the help goes unnoticed.
        for (const char *command : {"identify", "status", "read", "set-voltage", "set-current", "output", "ovp", "ocp",
                                    "beep", "save", "recall", "play", "log"})
            QVERIFY2(help.out.contains(QLatin1String(command)), command);
        const Outcome version = runTool({"--version"});
        QCOMPARE(version.status, 0);
        // Compared whole, so this line has to change along with the tool's version.
        QCOMPARE(version.out, QStringLiteral("voltiqon-cli 1.0\n"));
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(CliTest)
#include "tst_cli.moc"
