// voltiqon-cli against the emulator: each command's bytes on the wire, its
// output and its exit status; bad values and bad usage (nothing on the wire);
// a silent supply; a port that does not exist; output that cannot be
// written; play against the emulator's transcript, also from a pipe; log to
// a file or standard output, ended by its duration, a signal, a full disk or
// a charge whose current has fallen, and across an unplug; and the help and
// the manual page.

#include "core/remote/ownersocket.h"
#include "support/emulatedsupply.h"
#include "support/family.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/toolprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Outcome
{
    int status;
    QString out;
    QString err;
    qint64 ms;
};

// Runs the tool with its standard output in a file when one is named, and
// input on its standard input.
Outcome runTool(const QStringList &arguments, const QString &outputFile = QString(),
                const QByteArray &input = QByteArray())
{
    QProcess tool;
    if (!outputFile.isEmpty())
        tool.setStandardOutputFile(outputFile);
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral(VOLTIQON_CLI), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError()),
            clock.elapsed()};
}

// A row of the logger, whole.
QRegularExpression wholeRow()
{
    return QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,\d+\.\d{3},)"
                                             R"((\d+\.\d{2})?,(\d+\.\d{3})?,(\d+\.\d{3})?,\d+\.\d{6},\d+\.\d{6}$)"));
}

// The rows of a log file, without its header.
QList<QByteArray> fileRows(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeFirst();
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder on a filesystem of its own, of that many KiB; full to the last
// byte when asked.
struct SmallFolder
{
    SmallFolder(const QString &path, int kibibytes, bool full)
        : path(path)
    {
        QDir().mkpath(path);
        mounted = privatemounts::mountSmallFilesystem(path, kibibytes);
        QFile filler(path + QStringLiteral("/filler"));
        if (full && filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            while (filler.write(QByteArray(512, 'x')) > 0) { }
        }
    }
    ~SmallFolder()
    {
        if (mounted)
            privatemounts::unmount(path);
    }
    QString path;
    bool mounted = false;
};

// The elapsed seconds of a row, and whether it holds values.
double elapsedOf(const QByteArray &row)
{
    return row.split(',').value(1).toDouble();
}

bool hasValues(const QByteArray &row)
{
    const QList<QByteArray> fields = row.split(',');
    return !fields.value(2).isEmpty() || !fields.value(3).isEmpty();
}

// The line that ends a log on standard error: why, then the time, the charge
// and the energy.
QRegularExpression summary(const QString &why)
{
    return QRegularExpression(QStringLiteral("^%1; \\d+:\\d\\d:\\d\\d, \\d+\\.\\d+ m?Ah, \\d+\\.\\d+ m?Wh\n")
                                  .arg(QRegularExpression::escape(why)));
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
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("status");
        const QString korad = QStringLiteral("korad");
        const QString none;
        QTest::newRow("identify") << QStringList{"identify"} << korad << none << QStringList{"*IDN?"}
                                  << "KORAD KA3005P V5.5 SN:00000001\n"
                                     "Korad KA3005P: 30 V, 5 A\n"
                                  << 0;
        QTest::newRow("status") << QStringList{"status"} << korad << none << QStringList{"STATUS?"}
                                << "Beep:on Output:on Mode:CV\n"
                                << 0;
        QTest::newRow("read") << QStringList{"read"} << korad << none << QStringList{"VOUT1?", "IOUT1?"}
                              << "5.00 0.500\n"
                              << 0;
        QTest::newRow("set-voltage 12") << QStringList{"set-voltage", "12"} << korad << none
                                        << QStringList{"VSET1:12.00", "VSET1?"} << "" << 0;
        QTest::newRow("set-voltage 30") << QStringList{"set-voltage", "30"} << korad << none
                                        << QStringList{"VSET1:30.00", "VSET1?"} << "" << 0;
        QTest::newRow("set-voltage 0") << QStringList{"set-voltage", "0"} << korad << none
                                       << QStringList{"VSET1:00.00", "VSET1?"} << "" << 0;
        QTest::newRow("set-current 0.5") << QStringList{"set-current", "0.5"} << korad << none
                                         << QStringList{"ISET1:0.500", "ISET1?"} << "" << 0;
        QTest::newRow("output off") << QStringList{"output", "off"} << korad << none << QStringList{"OUT0", "STATUS?"}
                                    << "" << 0;
        QTest::newRow("output on") << QStringList{"output", "on"} << korad << none << QStringList{"OUT1", "STATUS?"}
                                   << "" << 0;
        QTest::newRow("port COM7") << QStringList{"--port", "COM7", "read"} << "COM7" << none
                                   << QStringList{"VOUT1?", "IOUT1?"} << "5.00 0.500\n"
                                   << 0;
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
        QTest::newRow("45 V on a 60 V unit") << QStringList{"set-voltage", "45"} << korad << "model 72-2550"
                                             << QStringList{"VSET1:45.00", "VSET1?"} << "" << 0;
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
        QTest::newRow("set not confirmed") << QStringList{"set-voltage", "12"} << korad << "read-back off"
                                           << QStringList{"VSET1:12.00", "VSET1?", "VSET1:12.00", "VSET1?"} << "" << 1;
        QTest::newRow("current not confirmed")
            << QStringList{"set-current", "1"} << korad << "read-back off"
            << QStringList{"ISET1:1.000", "ISET1?", "ISET1:1.000", "ISET1?"} << "" << 1;
        // A unit whose output does not follow: its status says the output
        // stayed off, after the switch went out twice, and once more.
        QTest::newRow("output did not switch")
            << QStringList{"output", "on"} << korad << "output stuck"
            << QStringList{"OUT1", "STATUS?", "OUT1", "STATUS?", "STATUS?"} << "" << 1;
        // A unit that answered its identity, then nothing.
        QTest::newRow("save, no answer") << QStringList{"save", "2"} << korad << "hang up after 2"
                                         << QStringList{"SAV2"} << "" << 4;
        QTest::newRow("recall, no answer")
            << QStringList{"recall", "3"} << korad << "hang up after 2" << QStringList{"RCL3"} << "" << 4;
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
        if (fault.startsWith("model "))
            QVERIFY(applyModel(&options, fault.mid(6).toStdString()));
        if (fault == "read-back off") {
            options.voltageReadBackOffset = 0.5;
            options.currentReadBackOffset = 0.5;
        }
        options.outputStuck = fault == "output stuck";
        if (fault.startsWith("hang up after "))
            options.hangUpAfterCommands = fault.mid(14).toInt();
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs(port));
        // With the output off, an OUT1 that did not switch shows in the status.
        supply.driveLoad(options.outputStuck ? 0.0 : 5.0, 1.0);

        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.err.count('\n'), status == 0 ? 0 : 1);
        // Every call asks for the identity first: it tells the model and the dialect.
        QCOMPARE(supply.commands(), QStringList{"*IDN?"} + (arguments.contains("identify") ? QStringList() : sent));
    }

    // A unit the family table does not know (a 30 V, 3 A unit answering
    // KORADKA3003PV2.0) is held to 30 V, 3 A: nothing above it reaches the
    // wire and no memory is recalled. The user's rating for that identity,
    // in the settings or by --rating, holds instead.
    void unlistedUnit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings"); // the settings file's text
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("sent"); // after the identity
        QTest::addColumn<QString>("said");     // the start of what it says, on either output
        const QString held = QStringLiteral("Unknown unit (KORADKA3003PV2.0): held to 30 V, 3 A");
        const QString stated = QStringLiteral("Unknown unit (KORADKA3003PV2.0): 30 V, 4 A as stated");
        const QByteArray none;
        const QByteArray rated = "[Einstellungen]\nUnitRating_KORADKA3003PV2.0=30,4\n";
        QTest::newRow("identify") << QStringList{"identify"} << none << 0 << QStringList{}
                                  << "KORADKA3003PV2.0\n" + held + "\n";
        QTest::newRow("set-current 4") << QStringList{"set-current", "4"} << none << 2 << QStringList{}
                                       << "voltiqon-cli: not a number from 0 to 3 (A): \"4\"; " + held;
        QTest::newRow("set-voltage 30.01") << QStringList{"set-voltage", "30.01"} << none << 2 << QStringList{}
                                           << "voltiqon-cli: not a number from 0 to 30 (V)";
        QTest::newRow("set-current 3") << QStringList{"set-current", "3"} << none << 0
                                       << QStringList{"ISET1:3.000", "ISET1?"} << "";
        QTest::newRow("recall") << QStringList{"recall", "1"} << none << 2 << QStringList{}
                                << "voltiqon-cli: RCL1 not sent: no unit of the family is identified";
        QTest::newRow("--rating") << QStringList{"--rating", "30,4", "set-current", "4"} << none << 0
                                  << QStringList{"ISET1:4.000", "ISET1?"} << "";
        QTest::newRow("--rating, identify") << QStringList{"--rating", "30,4", "identify"} << none << 0 << QStringList{}
                                            << "KORADKA3003PV2.0\n" + stated + "\n";
        QTest::newRow("--rating, above it") << QStringList{"--rating", "30,4", "set-current", "4.001"} << none << 2
                                            << QStringList{} << "voltiqon-cli: not a number from 0 to 4 (A)";
        QTest::newRow("--rating, recall")
            << QStringList{"--rating", "30,4", "recall", "1"} << none << 0 << QStringList{"RCL1", "STATUS?"} << "";
        QTest::newRow("settings") << QStringList{"set-current", "4"} << rated << 0
                                  << QStringList{"ISET1:4.000", "ISET1?"} << "";
        QTest::newRow("settings, identify")
            << QStringList{"identify"} << rated << 0 << QStringList{} << "KORADKA3003PV2.0\n" + stated + "\n";
        QTest::newRow("settings written by hand, blanks around the comma")
            << QStringList{"set-current", "4"} << QByteArray("[Einstellungen]\nUnitRating_KORADKA3003PV2.0 = 30 , 4\n")
            << 0 << QStringList{"ISET1:4.000", "ISET1?"} << "";
        QTest::newRow("settings for another identity")
            << QStringList{"set-current", "4"} << QByteArray("[Einstellungen]\nUnitRating_KORADKA3003PV2.1=30,4\n") << 2
            << QStringList{} << "voltiqon-cli: not a number from 0 to 3 (A)";
        QTest::newRow("settings above the family's highest")
            << QStringList{"set-current", "4"} << QByteArray("[Einstellungen]\nUnitRating_KORADKA3003PV2.0=30,6\n") << 2
            << QStringList{} << "voltiqon-cli: not a number from 0 to 3 (A)";
    }

    void unlistedUnit()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(int, status);
        QFETCH(QStringList, sent);
        QFETCH(QString, said);
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/TamrelsDaten");
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/Korad.conf");
        QFile::remove(file);
        if (!settings.isEmpty())
            writeFile(file, settings);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.identity = "KORADKA3003PV2.0";
        // Rated 5 A by its maker; what the user states is what it gets.
        options.ratedAmps = 5.0;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool(arguments);
        QFile::remove(file);
        QCOMPARE(outcome.status, status);
        QVERIFY2(said.isEmpty() || (outcome.out + outcome.err).startsWith(said), qPrintable(outcome.out + outcome.err));
        QStringList commands = supply.commands();
        while (!commands.isEmpty() && commands.first() == QLatin1String("*IDN?"))
            commands.removeFirst();
        QCOMPARE(commands, sent);
    }

    // Nothing reaches the wire for a value that is not a number in range or
    // for bad usage: exit 2 and one line that says what is wrong.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("received");
        for (const QString value : {"12,5", "nan", "inf", "-inf", "", "-1", "12V", "0x10"})
            QTest::newRow(qPrintable("set-voltage " + value)) << QStringList{"set-voltage", value} << QByteArray();
        for (const QString value : {"-0.5", "nan", ""})
            QTest::newRow(qPrintable("set-current " + value)) << QStringList{"set-current", value} << QByteArray();
        // A number above the rating is refused once the unit has told its model.
        for (const QString value : {"1e308", "30.01"})
            QTest::newRow(qPrintable("set-voltage " + value))
                << QStringList{"set-voltage", value} << QByteArray("*IDN?");
        QTest::newRow("set-current 5.001") << QStringList{"set-current", "5.001"} << QByteArray("*IDN?");
        // A stated rating is above 0 and at most the family's highest.
        for (const QString value : {"61,5", "60,5.01", "0,3", "30,0", "-1,3", "30", "30,3,1", "x,3", "nan,3", ""})
            QTest::newRow(qPrintable("--rating " + value))
                << QStringList{"--rating", value, "set-current", "1"} << QByteArray();
        QTest::newRow("--rating twice") << QStringList{"--rating", "30,3", "--rating", "30,3", "read"} << QByteArray();
        QTest::newRow("no command") << QStringList{} << QByteArray();
        QTest::newRow("unknown command") << QStringList{"reboot"} << QByteArray();
        QTest::newRow("missing value") << QStringList{"set-voltage"} << QByteArray();
        QTest::newRow("extra value") << QStringList{"read", "now"} << QByteArray();
        QTest::newRow("output maybe") << QStringList{"output", "maybe"} << QByteArray();
        QTest::newRow("ovp without state") << QStringList{"ovp"} << QByteArray();
        QTest::newRow("beep loud") << QStringList{"beep", "loud"} << QByteArray();
        QTest::newRow("save 0") << QStringList{"save", "0"} << QByteArray();
        QTest::newRow("recall 6") << QStringList{"recall", "6"} << QByteArray();
        QTest::newRow("recall x") << QStringList{"recall", "x"} << QByteArray();
        QTest::newRow("unknown port") << QStringList{"--port", "COM17", "read"} << QByteArray();
        QTest::newRow("port without name") << QStringList{"--port"} << QByteArray();
        QTest::newRow("play without file") << QStringList{"play"} << QByteArray();
        QTest::newRow("play bad step") << QStringList{"play", "sequence.csv", "--step", "fast"} << QByteArray();
        QTest::newRow("play negative step") << QStringList{"play", "sequence.csv", "--step", "-5"} << QByteArray();
        QTest::newRow("play unknown option") << QStringList{"play", "sequence.csv", "--stp", "5"} << QByteArray();
        for (const QString value : {"0.1/x", "/60", "0.1/60/2", "-0.1", "0.1/-1", "nan"})
            QTest::newRow(qPrintable("log --stop-current-below " + value))
                << QStringList{"log", "--stop-current-below", value} << QByteArray();
        QTest::newRow("log --stop-voltage-above 12,5")
            << QStringList{"log", "--stop-voltage-above", "12,5"} << QByteArray();
        QTest::newRow("log --stop-voltage-below -1")
            << QStringList{"log", "--stop-voltage-below", "-1"} << QByteArray();
        QTest::newRow("log --stop-charge 0") << QStringList{"log", "--stop-charge", "0"} << QByteArray();
        QTest::newRow("log --stop-energy inf") << QStringList{"log", "--stop-energy", "inf"} << QByteArray();
        QTest::newRow("log --output-off-at-stop yes")
            << QStringList{"log", "--output-off-at-stop", "yes"} << QByteArray();
        QTest::newRow("log --output-off-at-stop twice")
            << QStringList{"log", "--output-off-at-stop", "--output-off-at-stop"} << QByteArray();
        QTest::newRow("log --stop-current-below 5.01/60")
            << QStringList{"log", "--stop-current-below", "5.01/60"} << QByteArray("*IDN?");
        QTest::newRow("log --stop-voltage-above 30.5")
            << QStringList{"log", "--stop-voltage-above", "30.5"} << QByteArray("*IDN?");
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
        QTest::qWait(30);
        QCOMPARE(supply.received(), received);
    }

    // Volts and amperes may be set, and given to a stop condition, from 0 to
    // the unit's rating, its rating included; just above it they are refused
    // with exit 2 after the identity, before anything else is sent, with the
    // limit named.
    void valuesAtTheRating_data() { family::addRows(); }

    void valuesAtTheRating()
    {
        QFETCH(QString, model);
        QFETCH(double, volts);
        QFETCH(double, amps);
        EmulatedSupply supply(family::optionsFor(model));
        QVERIFY(supply.plugInAs());
        const QString v = QString::number(volts);
        const QString a = QString::number(amps);

        Outcome outcome = runTool({"log", "--duration", "0.2", "--stop-current-below", a + "/0", "--stop-voltage-above",
                                   v, "--stop-voltage-below", v});
        QCOMPARE(outcome.status, 0);
        QVERIFY2(outcome.err.startsWith("Stopped: "), qPrintable(outcome.err));
        outcome = runTool({"set-current", a});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(supply.emulator.state().setCurrent, amps);

        const bool unlisted = model.startsWith(QLatin1String("unknown"));
        const QString held = unlisted ? QStringLiteral("; Unknown unit (ACME PSU 1.0): held to 30 V, 3 A (state its "
                                                       "rating with --rating VOLTS,AMPS)")
                                      : QString();
        const QString aboveAmps = QString::number(amps + 0.01);
        const QString aboveVolts = QString::number(volts + 0.01);
        const QList<QPair<QStringList, QString>> refused = {
            {{"log", "--stop-current-below", aboveAmps},
             QStringLiteral("--stop-current-below \"%1\": not a number from 0 to %2 (A)").arg(aboveAmps, a)},
            {{"log", "--stop-voltage-above", aboveVolts},
             QStringLiteral("--stop-voltage-above \"%1\": not a number from 0 to %2 (V)").arg(aboveVolts, v)},
            {{"log", "--stop-voltage-below", aboveVolts},
             QStringLiteral("--stop-voltage-below \"%1\": not a number from 0 to %2 (V)").arg(aboveVolts, v)},
            {{"set-voltage", aboveVolts},
             QStringLiteral("not a number from 0 to %1 (V): \"%2\"%3").arg(v, aboveVolts, held)},
        };
        // An identity that names no model is asked once more, in case a pause
        // cut it short.
        const QStringList identityAsked = unlisted ? QStringList{"*IDN?", "*IDN?"} : QStringList{"*IDN?"};
        for (const auto &[arguments, said] : refused) {
            supply.emulator.clearTranscript();
            outcome = runTool(arguments);
            QCOMPARE(outcome.status, 2);
            QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: %1 (see voltiqon-cli --help)\n").arg(said));
            QCOMPARE(supply.commands(), identityAsked);
        }
    }

    // Each failure says what happened, in one line: the range of a memory,
    // an output without a name, the row a play reached when the supply went.
    void messages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("hangUpAfter");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::newRow("save 6") << QStringList{"save", "6"} << 0 << 2
                                << "voltiqon-cli: not a memory from 1 to 5: \"6\" (see voltiqon-cli --help)\n";
        QTest::newRow("recall 0") << QStringList{"recall", "0"} << 0 << 2
                                  << "voltiqon-cli: not a memory from 1 to 5: \"0\" (see voltiqon-cli --help)\n";
        QTest::newRow("log --out \"\"") << QStringList{"log", "--out", ""} << 0 << 5
                                        << "voltiqon-cli: cannot write \"\": No such file or directory\n";
        // The identity, then the first row's set and read-back.
        QTest::newRow("play, the supply gone at row 2")
            << QStringList{"play", "sequence.csv", "--step", "0"} << 3 << 4
            << "voltiqon-cli: the supply did not answer at row 2, VSET1:06.00\n";
    }

    void messages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, hangUpAfter);
        QFETCH(int, status);
        QFETCH(QString, err);
        writeFile("sequence.csv", "Zeile,Spannung/V\n1,5\n2,6\n3,7\n");
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.hangUpAfterCommands = hangUpAfter;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.err, err);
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

    void missingPort()
    {
        const Outcome outcome = runTool({"--port", "COM9", "read"});
        QCOMPARE(outcome.status, 3);
        QCOMPARE(outcome.err.count('\n'), 1);
        QVERIFY2(outcome.ms < 1000, qPrintable(QString::number(outcome.ms)));
    }

    // A port another program holds is said to be in use, by which program
    // and process, as its lock file tells.
    void portInUse()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        ToolProcess holder;
        holder.start(QStringLiteral(VOLTIQON_CLI), {"log", "--duration", "10", "--out", "held.csv"});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        QTRY_VERIFY_WITH_TIMEOUT(fileRows("held.csv").size() >= 1, 5000);
        const Outcome outcome = runTool({"read"});
        holder.terminate();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(outcome.status, 3);
        QCOMPARE(outcome.err,
                 QStringLiteral("voltiqon-cli: cannot open the port \"korad\": it is in use by voltiqon-cli (pid %1)\n")
                     .arg(pid));
    }

    // With the machine's own ports out of sight: none found is status 4;
    // ports given by path, one of them by its by-id name, are probed in the
    // order given; one another program of ours holds is not opened but
    // named, since no owner answers for it, and one a server of ours holds
    // is asked through it.
    void listPorts()
    {
        const SmallFolder noSystemPorts(QStringLiteral("/sys/class/tty"), 16, false);
        QVERIFY(noSystemPorts.mounted);
        Outcome outcome = runTool({"list"});
        QCOMPARE(outcome.status, 4);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: no serial port found\n"));

        QVERIFY(QDir().mkpath(QStringLiteral("/dev/serial/by-id")));
        EmulatedSupply unitA(family::optionsFor(QStringLiteral("KD6005P")));
        EmulatedSupply unitB(family::optionsFor(QStringLiteral("72-2535")));
        EmulatedSupply held;
        QVERIFY(unitA.plugInAs(QStringLiteral("serial/by-id/usb-Unit_A-if00")));
        QVERIFY(unitB.plugInAs(QStringLiteral("unit-b")));
        QVERIFY(held.plugInAs());
        ToolProcess holder;
        holder.start(QStringLiteral(VOLTIQON_CLI), {"log", "--duration", "10", "--out", "held.csv"});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        QTRY_VERIFY_WITH_TIMEOUT(fileRows("held.csv").size() >= 1, 5000);
        EmulatedSupply served(family::optionsFor(QStringLiteral("KA3005P")));
        QVERIFY(served.plugInAs(QStringLiteral("served")));
        ToolProcess owner;
        owner.start(QStringLiteral(VOLTIQON_CLI), {"--port", "/dev/served", "serve", "--listen", "0"});
        QVERIFY(owner.waitForStarted());
        const qint64 ownerPid = owner.processId();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ownerSocketPath(QStringLiteral("/dev/served"))), 5000);

        outcome = runTool({"list", "--probe", "--format", "tsv", "usb-Unit_A-if00", "/dev/unit-b", "/dev/korad",
                           "/dev/served", "/dev/no-such-port"});
        holder.terminate();
        QVERIFY(holder.waitForFinished(5000));
        owner.terminate();
        QVERIFY(owner.waitForFinished(5000));
        QCOMPARE(outcome.status, 0);
        const QString identityA = QString::fromStdString(unitA.emulator.options().identity);
        const QString identityB = QString::fromStdString(unitB.emulator.options().identity);
        QCOMPARE(outcome.out.split('\n'),
                 (QStringList{
                     "path\tby-id\tusb\tidentity\tmodel\tvolts\tamps\tnote",
                     "/dev/serial/by-id/usb-Unit_A-if00\tusb-Unit_A-if00\t\t" + identityA + "\tKorad KD6005P\t60\t5\t",
                     "/dev/unit-b\t\t\t" + identityB + "\tTenma 72-2535\t30\t3\t",
                     QStringLiteral("/dev/korad\t\t\t\t\t\t\theld by voltiqon-cli (pid %1)").arg(pid),
                     "/dev/served\t\t\t" + QString::fromStdString(served.emulator.options().identity)
                         + QStringLiteral("\tKorad KA3005P\t30\t5\tthrough voltiqon-cli (pid %1)").arg(ownerPid),
                     ""}));
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: no such port: \"/dev/no-such-port\"\n"));

        // --probe-all probes as --probe does, and more only among the
        // machine's own ports.
        outcome = runTool({"list", "--probe-all", "--format", "tsv", "/dev/unit-b"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out.split('\n').value(1), "/dev/unit-b\t\t\t" + identityB + "\tTenma 72-2535\t30\t3\t");
        QCOMPARE(outcome.err, QString());
    }

    // A probed unit the family table does not know is said to be held to
    // the cautious cap.
    void listProbesAnUnlistedUnit()
    {
        const SmallFolder noSystemPorts(QStringLiteral("/sys/class/tty"), 16, false);
        QVERIFY(noSystemPorts.mounted);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.identity = "KORADKA3003PV2.0";
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool({"list", "--probe", "--format", "tsv", "/dev/korad"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out.split('\n').value(1),
                 QStringLiteral("/dev/korad\t\t\tKORADKA3003PV2.0\tUnknown unit\t30\t3\t"
                                "Unknown unit (KORADKA3003PV2.0): held to 30 V, 3 A"));
    }

    // A file that cannot be played is told by what is wrong with it, before
    // anything is sent.
    void playFileProblems_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "no-such-file.csv"
                                 << "voltiqon-cli: cannot read \"no-such-file.csv\": No such file or directory\n";
        QTest::newRow("a directory") << "folder"
                                     << "voltiqon-cli: cannot read \"folder\": Is a directory\n";
        QTest::newRow("not a sequence") << "measurement.csv"
                                        << "voltiqon-cli: not a sequence file: \"measurement.csv\"\n";
        QTest::newRow("binary") << "junk.bin"
                                << "voltiqon-cli: not a sequence file: \"junk.bin\"\n";
    }

    void playFileProblems()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        writeFile("measurement.csv", "Messung,Strom/A\n1,0.5\n");
        writeFile("junk.bin",
                  QByteArray("\x7f"
                             "ELF\x02\x01\x01\0\0\0",
                             10));
        QDir().mkpath("folder");
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool({"play", file});
        QCOMPARE(outcome.status, 2);
        QCOMPARE(outcome.err, error);
        QTest::qWait(30);
        QCOMPARE(supply.received(), QByteArray());
    }

    // Rows in file order, values out of range as 0, as everywhere; each set
    // a whole number of steps after the first, so that the play does not
    // drift, and none closer than a step to the one before.
    void play()
    {
        writeFile("sequence.csv", "Zeile,Spannung/V\n1,1\n2,2.5\n3,35\n4,12\n");
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const int stepMs = 150;
        const Outcome outcome = runTool({"play", "sequence.csv", "--step", QString::number(stepMs)});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(supply.commands(),
                 (QStringList{"*IDN?", "VSET1:01.00", "VSET1?", "VSET1:02.50", "VSET1?", "VSET1:00.00", "VSET1?",
                              "VSET1:12.00", "VSET1?"}));
        QVector<double> sets;
        for (const TranscriptEntry &entry : supply.emulator.transcript()) {
            if (entry.command.rfind("VSET1:", 0) == 0)
                sets << entry.timeMs;
        }
        // The emulator stamps a command when its thread reads it, which on a
        // busy machine can come some ms after the tool wrote it.
        const double stampLagMs = 10.0;
        for (int i = 1; i < sets.size(); ++i) {
            const double fromFirst = sets.at(i) - sets.first();
            QVERIFY2(qAbs(fromFirst - i * stepMs) <= stampLagMs,
                     qPrintable(QStringLiteral("set %1 at %2 ms from the first").arg(i + 1).arg(fromFirst)));
            QVERIFY2(sets.at(i) - sets.at(i - 1) >= stepMs - stampLagMs,
                     qPrintable(QStringLiteral("sets %1 ms apart").arg(sets.at(i) - sets.at(i - 1))));
        }
    }

    // The file is read once, so that a FIFO and a pipe on standard input play
    // as a file does.
    void playFromAPipe_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("named FIFO") << true;
        QTest::newRow("standard input") << false;
    }

    void playFromAPipe()
    {
        QFETCH(bool, fifo);
        const QByteArray text = "Zeile,Spannung/V\n1,3\n2,4.5\n";
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        Outcome outcome;
        if (fifo) {
            QFile::remove("sequence.fifo");
            QCOMPARE(::mkfifo("sequence.fifo", 0600), 0);
            // Writes once the tool opens it for reading; gives up after 5 s.
            std::thread writer([&text] {
                for (int tries = 0; tries < 500; ++tries) {
                    const int fd = ::open("sequence.fifo", O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), text.size());
                        ::close(fd);
                        return;
                    }
                    QThread::msleep(10);
                }
            });
            outcome = runTool({"play", "sequence.fifo", "--step", "0"});
            writer.join();
        } else {
            outcome = runTool({"play", "/proc/self/fd/0", "--step", "0"}, QString(), text);
        }
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.status, 0);
        QCOMPARE(supply.commands(), (QStringList{"*IDN?", "VSET1:03.00", "VSET1?", "VSET1:04.50", "VSET1?"}));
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
        QCOMPARE(lines.first(), QStringLiteral("time,elapsed_s,voltage_V,current_A,power_W,charge_Ah,energy_Wh"));
        QCOMPARE(lines.last(), QString()); // the last row is ended too
        const QStringList rows = lines.mid(1, lines.size() - 2);
        QVERIFY2(rows.size() >= 40, qPrintable(QString::number(rows.size())));
        for (const QString &row : rows) {
            QVERIFY2(wholeRow().match(row).hasMatch(), qPrintable(row));
            QVERIFY2(row.contains(QLatin1String(",5.00,0.500,2.500,")), qPrintable(row));
        }
        // The sums of the last row, in the summary: 0.5 A and 2.5 W for about a second.
        const QStringList last = rows.last().split(',');
        QVERIFY2(qAbs(last.at(5).toDouble() - 0.5 * last.at(1).toDouble() / 3600) <= 0.000001, qPrintable(rows.last()));
        QVERIFY(summary("Stopped: time elapsed 1 s").match(outcome.err).hasMatch());
        QVERIFY2(outcome.err.contains(QStringLiteral(", %1 mAh, %2 mWh")
                                          .arg(last.at(5).toDouble() * 1000, 0, 'f', 1)
                                          .arg(last.at(6).toDouble() * 1000, 0, 'f', 1)),
                 qPrintable(outcome.err));
    }

    // The log ends at its duration whatever the period: the last row is the
    // one due before the end.
    void logAtAPeriod_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<int>("rows");
        QTest::newRow("200 ms for 1.1 s") << 200 << "1.1" << 6;
        QTest::newRow("20 s for 1 s") << 20000 << "1" << 1;
    }

    void logAtAPeriod()
    {
        QFETCH(int, periodMs);
        QFETCH(QString, duration);
        QFETCH(int, rows);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const Outcome outcome
            = runTool({"log", "--period", QString::number(periodMs), "--duration", duration, "--out", "period.csv"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.ms < duration.toDouble() * 1000 + 500, qPrintable(QString::number(outcome.ms)));
        const QList<QByteArray> written = fileRows("period.csv");
        QCOMPARE(written.size(), rows);
        for (int i = 0; i < written.size(); ++i)
            QVERIFY2(qAbs(elapsedOf(written.at(i)) - periodMs / 1000.0 * i) < 0.03, written.at(i).constData());
    }

    // Ctrl+C and SIGTERM end the log with every row written; a kill leaves
    // every row taken until then, whole, in a file as on standard output,
    // whatever the period.
    void logInterruptedOrKilled_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("toOutput");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("leastRows");
        QTest::newRow("Ctrl+C") << int(SIGINT) << false << 100 << 2550 << 24;
        QTest::newRow("SIGTERM, standard output") << int(SIGTERM) << true << 100 << 2550 << 24;
        QTest::newRow("killed") << int(SIGKILL) << false << 100 << 2550 << 24;
        QTest::newRow("killed, standard output") << int(SIGKILL) << true << 100 << 2550 << 24;
        QTest::newRow("killed within a long period") << int(SIGKILL) << true << 10000 << 1000 << 1;
    }

    void logInterruptedOrKilled()
    {
        QFETCH(int, signal);
        QFETCH(bool, toOutput);
        QFETCH(int, periodMs);
        QFETCH(int, afterMs);
        QFETCH(int, leastRows);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QFile::remove("ended.csv");
        QProcess tool;
        QStringList arguments{"log", "--period", QString::number(periodMs)};
        if (toOutput)
            tool.setStandardOutputFile("ended.csv");
        else
            arguments << "--out"
                      << "ended.csv";
        tool.start(QStringLiteral(VOLTIQON_CLI), arguments);
        QVERIFY(tool.waitForStarted());
        QTest::qWait(afterMs);
        ::kill(static_cast<pid_t>(tool.processId()), signal);
        QVERIFY(tool.waitForFinished(3000));
        if (signal != SIGKILL) {
            QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
            QCOMPARE(tool.exitCode(), 0);
            QVERIFY(summary("Stopped by hand").match(QString::fromUtf8(tool.readAllStandardError())).hasMatch());
        }
        const QByteArray text = fileBytes("ended.csv");
        QVERIFY(text.startsWith("time,elapsed_s,voltage_V,current_A,power_W,charge_Ah,energy_Wh\n"));
        QVERIFY(text.endsWith('\n'));
        const QList<QByteArray> rows = fileRows("ended.csv");
        QVERIFY2(rows.size() >= leastRows, qPrintable(QString::number(rows.size())));
        for (const QByteArray &row : rows)
            QVERIFY2(wholeRow().match(QString::fromLatin1(row)).hasMatch(), row.constData());
    }

    // Unplugged at "max": at most one row of empty values a second, the port
    // opened again every 2 s, and the rows go on once the supply is back.
    void logUnplugged()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        ToolProcess tool;
        tool.setStandardOutputFile("unplugged.csv");
        tool.start(QStringLiteral(VOLTIQON_CLI), {"log", "--period", "max", "--duration", "7"});
        QVERIFY(tool.waitForStarted());
        QTest::qWait(1000);
        supply.emulator.hangUp();
        QTest::qWait(3000);
        QVERIFY(supply.emulator.plugIn());
        supply.driveLoad(5.0, 1.0);
        QVERIFY(tool.waitForFinished(6000));
        QCOMPARE(tool.exitCode(), 0);

        const QList<QByteArray> rows = fileRows("unplugged.csv");
        QVERIFY(hasValues(rows.first()) && hasValues(rows.last()));
        QList<double> empty;
        double firstBack = -1.0;
        for (const QByteArray &row : rows) {
            QVERIFY2(wholeRow().match(QString::fromLatin1(row)).hasMatch(), row.constData());
            if (!hasValues(row))
                empty << elapsedOf(row);
            else if (!empty.isEmpty() && firstBack < 0.0)
                firstBack = elapsedOf(row);
        }
        QVERIFY2(empty.size() >= 3 && empty.size() <= 6, qPrintable(QString::number(empty.size())));
        for (int i = 1; i < empty.size(); ++i)
            QVERIFY2(empty.at(i) - empty.at(i - 1) >= 0.99, qPrintable(QString::number(empty.at(i))));
        // Plugged in about 3 s after the first empty row; back within 2 s.
        QVERIFY2(firstBack - empty.first() <= 3.0 + 2.3, qPrintable(QString::number(firstBack - empty.first())));
    }

    // A charge: constant current until the battery's voltage is reached,
    // then the current falls. The log stops once every reading has been
    // below 0.1 A for 0.5 s, and switches the output off, checked in the
    // status; a unit whose output stays on is told with status 1.
    void chargeStopsWhenTheCurrentFalls_data()
    {
        QTest::addColumn<bool>("stuck");
        QTest::newRow("switched off") << false;
        QTest::newRow("output stuck on") << true;
    }

    void chargeStopsWhenTheCurrentFalls()
    {
        QFETCH(bool, stuck);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.loadOhms = 5.0; // 5 V into it would be 1 A: the 0.5 A limit holds it at 2.5 V
        options.outputStuck = stuck;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 0.5);
        ToolProcess tool;
        tool.start(QStringLiteral(VOLTIQON_CLI),
                   {"log", "--period", "100", "--duration", "10", "--out", "charge.csv", "--stop-current-below",
                    "0.1/0.5", "--output-off-at-stop"});
        QVERIFY(tool.waitForStarted());
        QTest::qWait(1000);
        options.loadOhms = 100.0; // full: 5 V, 0.05 A
        supply.emulator.setOptions(options);
        QElapsedTimer sinceFull;
        sinceFull.start();
        QVERIFY(tool.waitForFinished(5000));
        QVERIFY2(sinceFull.elapsed() < 1500, qPrintable(QString::number(sinceFull.elapsed())));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), stuck ? 1 : 0);
        QVERIFY2(summary("Stopped: current below 0.100 A for 0.5 s").match(err).hasMatch(), qPrintable(err));
        QCOMPARE(err.count('\n'), stuck ? 2 : 1);
        if (stuck)
            QVERIFY(err.endsWith("voltiqon-cli: the supply's output did not switch off\n"));

        const QList<QByteArray> rows = fileRows("charge.csv");
        QVERIFY(rows.first().contains(",2.50,0.500,1.250,"));
        QVERIFY(rows.last().contains(",5.00,0.050,0.250,"));
        double firstLow = -1.0;
        for (const QByteArray &row : rows) {
            if (firstLow < 0.0 && row.contains(",0.050,"))
                firstLow = elapsedOf(row);
        }
        const double lowFor = elapsedOf(rows.last()) - firstLow;
        QVERIFY2(lowFor >= 0.45 && lowFor <= 0.65, qPrintable(QString::number(lowFor)));
        // The sums of the last row are the summary's: 0.5 A at 2.5 V for about a second, then 0.05 A at 5 V.
        const double chargeAh = rows.last().split(',').at(5).toDouble();
        QVERIFY2(chargeAh > 0.5 * 0.9 / 3600 && chargeAh < (0.5 * 1.2 + 0.05 * 0.7) / 3600, rows.last().constData());
        QVERIFY(err.contains(QStringLiteral(", %1 mAh, ").arg(chargeAh * 1000, 0, 'f', 1)));

        // The output off after the last reading, checked in the status.
        const QStringList sent = supply.commands();
        const QStringList once{"OUT0", "STATUS?"};
        QCOMPARE(sent.mid(sent.lastIndexOf("IOUT1?") + 1), stuck ? once + once + QStringList{"STATUS?"} : once);
        QCOMPARE(supply.emulator.state().outputOn, stuck);
    }

    // A supply that went silent before the end: the output off is neither
    // confirmed nor refused, and the log says so with status 4 after its
    // summary.
    void logOutputOffUnanswered()
    {
        EmulatorOptions options = EmulatedSupply::fastOptions();
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        ToolProcess tool;
        tool.start(QStringLiteral(VOLTIQON_CLI),
                   {"log", "--period", "100", "--duration", "1", "--out", "silent.csv", "--output-off-at-stop"});
        QVERIFY(tool.waitForStarted());
        QTest::qWait(400);
        options.silent = true;
        supply.emulator.setOptions(options);
        QVERIFY(tool.waitForFinished(5000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), 4);
        QVERIFY2(summary("Stopped: time elapsed 1 s").match(err).hasMatch(), qPrintable(err));
        QVERIFY2(err.endsWith("\nvoltiqon-cli: the supply did not answer\n"), qPrintable(err));
        QCOMPARE(err.count('\n'), 2);
    }

    // An --out that cannot be written is told before the port is opened,
    // with the system's reason.
    void logOutCannotBeWritten_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "no-folder/log.csv"
                                        << "No such file or directory";
        QTest::newRow("a directory") << "."
                                     << "Is a directory";
        QTest::newRow("read-only folder") << "read-only/log.csv"
                                          << "Read-only file system";
    }

    void logOutCannotBeWritten()
    {
        QFETCH(QString, out);
        QFETCH(QString, reason);
        QDir().mkpath("read-only");
        QVERIFY(privatemounts::bindReadOnly("read-only"));
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool({"log", "--out", out});
        QVERIFY(privatemounts::unmount("read-only"));
        QCOMPARE(outcome.status, 5);
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: cannot write \"%1\": %2\n").arg(out, reason));
        QTest::qWait(30);
        QCOMPARE(supply.received(), QByteArray());
    }

    // Output on a full disk is a failure of its own, whatever the command.
    void outputCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("identify") << QStringList{"identify"};
        QTest::newRow("status") << QStringList{"status"};
        QTest::newRow("read") << QStringList{"read"};
        QTest::newRow("help") << QStringList{"--help"};
        QTest::newRow("log") << QStringList{"log", "--duration", "1"};
    }

    void outputCannotBeWritten()
    {
        QFETCH(QStringList, arguments);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        SmallFolder full(QStringLiteral("full"), 4, true);
        QVERIFY(full.mounted);
        const Outcome outcome = runTool(arguments, "full/output.txt");
        QCOMPARE(outcome.status, 5);
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: cannot write the output: No space left on device\n"));
    }

    // A disk that fills up during a log ends it with status 5 and leaves the
    // rows before whole.
    void logFillsTheDisk()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        SmallFolder small(QStringLiteral("small"), 8, false);
        QVERIFY(small.mounted);
        const Outcome outcome = runTool({"log", "--period", "max", "--duration", "8"}, "small/log.csv");
        QCOMPARE(outcome.status, 5);
        QCOMPARE(outcome.err, QStringLiteral("voltiqon-cli: cannot write the output: No space left on device\n"));
        const QByteArray text = fileBytes("small/log.csv");
        QVERIFY(text.size() > 4096);
        QVERIFY(text.endsWith('\n'));
        for (const QByteArray &row : fileRows("small/log.csv"))
            QVERIFY2(wholeRow().match(QString::fromLatin1(row)).hasMatch(), row.constData());
    }

    void logBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("period 0") << QStringList{"log", "--period", "0"};
        QTest::newRow("period fast") << QStringList{"log", "--period", "fast"};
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
        QVERIFY(supply.plugInAs());
        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, 2);
        QCOMPARE(outcome.err.count('\n'), 1);
        QTest::qWait(30);
        QCOMPARE(supply.received(), QByteArray());
    }

    // The help and the manual page name every command with its options, and
    // every exit status.
    void documented_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("options");
        for (const char *command : {"identify", "status", "read", "set-voltage", "set-current", "output", "ovp", "ocp",
                                    "beep", "save", "recall"})
            QTest::newRow(command) << command << QStringList();
        QTest::newRow("play") << "play" << QStringList{"--step"};
        QTest::newRow("list") << "list" << QStringList{"--probe", "--probe-all", "--format"};
        QTest::newRow("log") << "log"
                             << QStringList{"--period",
                                            "--duration",
                                            "--out",
                                            "--stop-current-below",
                                            "--stop-voltage-above",
                                            "--stop-voltage-below",
                                            "--stop-charge",
                                            "--stop-energy",
                                            "--output-off-at-stop"};
        QTest::newRow("serve") << "serve" << QStringList{"--listen", "--http", "--http-watch-only"};
    }

    void documented()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, options);
        const Outcome help = runTool({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith(
            "Usage: voltiqon-cli [--port NAME | --remote HOST:PORT] [--rating VOLTS,AMPS] COMMAND [ARGUMENTS]"));
        const QString manual = QString::fromUtf8(fileBytes(QStringLiteral(VOLTIQON_MANUAL)));
        QVERIFY(help.out.contains("--remote HOST:PORT") && manual.contains("\\-\\-remote"));
        QVERIFY(help.out.contains("--rating VOLTS,AMPS") && manual.contains("\\-\\-rating"));
        QVERIFY(help.out.contains(QRegularExpression("\n  " + command + "\\b")));
        QVERIFY(manual.contains(QRegularExpression("\n\\.B[IR]? " + QString(command).replace("-", "\\\\-") + "\\b")));
        for (const QString &option : options) {
            QVERIFY2(help.out.contains(option), qPrintable(option));
            QVERIFY2(manual.contains(QString(option).replace("-", "\\-")), qPrintable(option));
        }
        for (int status = 0; status <= 5; ++status) {
            QVERIFY(help.out.contains(QRegularExpression(QStringLiteral("\\b%1 [a-z]").arg(status))));
            QVERIFY2(manual.contains(QStringLiteral(".TP\n.B %1\n").arg(status)), qPrintable(QString::number(status)));
        }
    }

    void version()
    {
        const Outcome version = runTool({"--version"});
        QCOMPARE(version.status, 0);
        QCOMPARE(version.out, QStringLiteral("voltiqon-cli 1.0\n"));
    }

    // The tool on the line as real units make it, with the real line's
    // timing: what it prints is the unit's answer or an exit 4 that says so,
    // and nothing above the unit's rating reaches the wire.
    void onTheLineAsItIs_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("status");
        QTest::newRow("read, every reading of the wrong form") << "wrong form" << QStringList{"read"} << "" << 4;

        QTest::newRow("read, no leading zero") << "no leading zero" << QStringList{"read"} << "5.00 0.500\n" << 0;
        QTest::newRow("set-voltage, no leading zero")
            << "no leading zero" << QStringList{"set-voltage", "7.5"} << "" << 0;
        QTest::newRow("set-current, stray byte after the reply")
            << "extra byte" << QStringList{"set-current", "0.5"} << "" << 0;
        QTest::newRow("identify, slow 3 A unit")
            << "slow 72-2535" << QStringList{"identify"} << "TENMA 72-2535 V2.1\nTenma 72-2535: 30 V, 3 A\n"
            << 0;
        QTest::newRow("status, slow 3 A unit")
            << "slow 72-2535" << QStringList{"status"} << "Beep:on Output:on Mode:CV\n"
            << 0;
        QTest::newRow("read, slow 3 A unit") << "slow 72-2535" << QStringList{"read"} << "5.00 0.500\n" << 0;
        QTest::newRow("set-current 4 A, slow 3 A unit") << "slow 72-2535" << QStringList{"set-current", "4"} << "" << 2;
        QTest::newRow("set-current, slow 3 A unit") << "slow 72-2535" << QStringList{"set-current", "0.5"} << "" << 0;
        QTest::newRow("output on, 50 ms between commands") << "gap 50" << QStringList{"output", "on"} << "" << 0;
        QTest::newRow("output off, 50 ms between commands") << "gap 50" << QStringList{"output", "off"} << "" << 0;
        QTest::newRow("set-voltage, 50 ms between commands") << "gap 50" << QStringList{"set-voltage", "6"} << "" << 0;
        QTest::newRow("read, 50 ms between commands") << "gap 50" << QStringList{"read"} << "5.00 0.500\n" << 0;
        // A stray byte in front of the status byte: two bytes are no status.
        QTest::newRow("status, stray byte in front") << "stray byte" << QStringList{"status"} << "" << 4;
        // No status came to tell whether the output followed: not a refusal.
        QTest::newRow("output on, stray byte in front") << "stray byte" << QStringList{"output", "on"} << "" << 4;
    }

    void onTheLineAsItIs()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(int, status);
        EmulatorOptions options; // paced like the real line
        if (fault == "slow 72-2535") {
            QVERIFY(applyModel(&options, "72-2535"));
            options.replyDelayMs = 100;
        }
        options.wrongFormEvery = fault == "wrong form" ? 1 : 0;
        options.noLeadingZero = fault == "no leading zero";
        options.extraByteAfterCurrentQuery = fault == "extra byte";
        options.strayByteBeforeReply = fault == "stray byte";
        // A unit that needs 50 ms, less the few ms the emulator may stamp a
        // command late on a busy machine.
        options.minCommandGapMs = fault == "gap 50" ? 45 : 0;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);

        const Outcome outcome = runTool(arguments);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.out, out);
        if (status == 4)
            QVERIFY2(outcome.err.contains("no reading"), qPrintable(outcome.err));
        // Every command was taken; a reading dropped for coming too soon is asked again.
        for (const TranscriptEntry &entry : supply.emulator.transcript()) {
            QVERIFY2(entry.acted || entry.command.back() == '?', entry.command.c_str());
            QVERIFY2(entry.command != "ISET1:4.000", "above the rating");
        }
        if (arguments.first() == "set-voltage" && status == 0)
            QCOMPARE(supply.emulator.state().setVoltage, arguments.last().toDouble());
        if (arguments.first() == "set-current" && status == 0)
            QCOMPARE(supply.emulator.state().setCurrent, arguments.last().toDouble());
        if (arguments.first() == "output")
            QCOMPARE(supply.emulator.state().outputOn, arguments.last() == "on");
    }

    // One call after another on a slow 3 A unit with its output on, whose
    // replies come late one in two: the status byte of one call, a letter
    // now, lands in the next call's wait for the identity. It is no identity:
    // the tool names the real model or none, and never sends 4 A.
    void lateStatusIsNoIdentity()
    {
        EmulatorOptions options; // paced like the real line
        QVERIFY(applyModel(&options, "72-2535"));
        options.replyDelayMs = 100;
        options.lateReplyEvery = 2;
        options.lateReplyMs = 150;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0); // the output on: the status byte is a letter
        int named = 0;
        for (int round = 0; round < 6; ++round) {
            runTool({"status"});
            const Outcome identify = runTool({"identify"});
            QVERIFY2(identify.status == 0 || identify.status == 4, qPrintable(identify.err));
            if (identify.status == 0) {
                QCOMPARE(identify.out, QStringLiteral("TENMA 72-2535 V2.1\nTenma 72-2535: 30 V, 3 A\n"));
                ++named;
            }
            runTool({"status"});
            QCOMPARE(runTool({"set-current", "4"}).status, 2);
        }
        QVERIFY(named > 0);
        QVERIFY(!supply.received().contains("ISET1:4"));
    }

    // A reader that goes away: the log says so and exits 5, rather than
    // dying of the broken pipe without a word.
    void logToAClosedPipe()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QProcess tool;
        QProcess reader; // `| head -n 2`
        tool.setStandardOutputProcess(&reader);
        reader.start(QStringLiteral("head"), {"-n", "2"});
        tool.start(QStringLiteral(VOLTIQON_CLI), {"log", "--period", "100", "--duration", "5"});
        QVERIFY(reader.waitForFinished(5000));
        QCOMPARE(reader.readAllStandardOutput().count('\n'), 2);
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 5);
        QVERIFY(tool.readAllStandardError().contains("Broken pipe"));
    }

    // A log at "max" with late replies: every field is the unit's own value
    // or empty.
    void logRowsAreRightOrEmpty()
    {
        EmulatorOptions options;
        options.lateReplyEvery = 5;
        options.lateReplyMs = 300;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        supply.driveLoad(5.0, 1.0);
        const Outcome outcome = runTool({"log", "--period", "max", "--duration", "3", "--out", "late.csv"});
        QCOMPARE(outcome.status, 0);
        const QList<QByteArray> rows = fileRows("late.csv");
        QVERIFY2(rows.size() >= 10, qPrintable(QString::number(rows.size())));
        int empty = 0;
        for (const QByteArray &row : rows) {
            const QList<QByteArray> fields = row.split(',');
            QVERIFY2(fields.at(2).isEmpty() || fields.at(2) == "5.00", row.constData());
            QVERIFY2(fields.at(3).isEmpty() || fields.at(3) == "0.500", row.constData());
            empty += int(fields.at(2).isEmpty()) + int(fields.at(3).isEmpty());
        }
        QVERIFY(empty > 0);
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(CliTest)
#include "tst_cli.moc"
