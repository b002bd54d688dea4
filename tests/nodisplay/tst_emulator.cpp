// The supply emulator itself: how it finds commands in the byte stream, its
// pacing, its load model and status byte, and its faults.

#include "commandframer.h"
#include "supplyemulator.h"
#include "supplymodel.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A bare client on the emulator's terminal.
class Client
{
public:
    // Opens the terminal by path or link and switches it to raw mode before the first byte goes
    // either way. O_NOCTTY keeps the emulator's terminal from becoming the controlling terminal of
    // the test process.
    explicit Client(const std::string &path)
        : fd(::open(path.c_str(), O_RDWR | O_NOCTTY))
    {
        termios settings{};
        tcgetattr(fd, &settings);
        // Raw mode turns off echo, line editing and the translation of line ends. With line
        // editing on, a read would wait for a line end, and a reply such as "05.00" has none; with
        // echo on, replies would go back to the emulator as input.
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
    ~Client() { ::close(fd); }

    // A short write counts as a failure. QCOMPARE returns only from this helper, so the test that
    // called it runs on after the failure is recorded.
    void write(const QByteArray &bytes) { QCOMPARE(::write(fd, bytes.constData(), bytes.size()), bytes.size()); }

    // Reads until size bytes came or timeoutMs passed without a byte.
    QByteArray read(int size, int timeoutMs = 200)
    {
        QByteArray bytes;
        while (bytes.size() < size) {
            pollfd p{fd, POLLIN, 0};
            // The timeout starts anew for each chunk, so it bounds a silence and not the whole
            // read. A read that should get nothing costs one full timeout.
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buffer[64];
            // The buffer may take in more than the caller asked for, and nothing is cut off:
            // surplus bytes that come with the reply make the caller's comparison fail.
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            // End of file or an error, as after a hang-up, ends the read with what has come so
            // far.
            if (count <= 0)
                break;
            bytes.append(buffer, int(count));
        }
        return bytes;
    }

    // Public because hangsUpAndComesBack reads the descriptor directly to see the hang-up itself.
    int fd;
};

// Options for tests that check what is answered and not how long the line takes. pacesLikeTheLine
// must not use them, as it measures the pacing.
EmulatorOptions unpaced()
{
    EmulatorOptions options;
    options.pacing = false;
    return options;
}

// Lists the transcript in order and marks a command that did not take effect, as in "OUT0
// (dropped)". One comparison thus checks which commands were found, their order and whether they
// acted.
QStringList commands(const SupplyEmulator &emulator)
{
    QStringList list;
    for (const TranscriptEntry &entry : emulator.transcript())
        list << QString::fromStdString(entry.command) + (entry.acted ? "" : " (dropped)");
    return list;
}

} // namespace

// The tests go from the parts to the whole: CommandFramer alone, SupplyModel alone, SupplyEmulator
// behind a real terminal in this process, and the emulator program started with its command line.
// Each test builds its own objects, so no state passes from one row to the next.
class EmulatorTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // The framing alone: what a partial command waits for, and what a
    // silence ends.
    void framing_data()
    {
        // whileTalking is what the framer gives up while more bytes may follow, afterSilence what
        // it gives up in addition once the line is quiet.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("whileTalking");
        QTest::addColumn<QStringList>("afterSilence");
        QTest::newRow("whole commands") << QByteArray("OUT1VOUT1?") << QStringList{"OUT1", "VOUT1?"} << QStringList{};
        // "VOU" is no command yet and never becomes one here: the silence throws it away, so it
        // appears in neither list.
        QTest::newRow("partial keyword") << QByteArray("OUT1VOU") << QStringList{"OUT1"} << QStringList{};
        // "VSET1:1" could still grow into "VSET1:12.50", so it is held back until the silence
        // shows that the argument is complete.
        QTest::newRow("argument may go on") << QByteArray("VSET1:1") << QStringList{} << QStringList{"VSET1:1"};
        // Five characters are the full width of an argument, so "1.500" needs no silence to end
        // it.
        QTest::newRow("argument at full width")
            << QByteArray("ISET1:1.500") << QStringList{"ISET1:1.500"} << QStringList{};
        // A number has one point, so the argument ends at "1.2"; the leftover ".3" begins no
        // command and is dropped before OUT0.
        QTest::newRow("second point ends it")
            << QByteArray("VSET1:1.2.3OUT0") << QStringList{"VSET1:1.2", "OUT0"} << QStringList{};
        QTest::newRow("garbage dropped") << QByteArray("\x01\xbcxyz*IDN?") << QStringList{"*IDN?"} << QStringList{};
    }

    void framing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, whileTalking);
        QFETCH(QStringList, afterSilence);
        CommandFramer framer;
        const auto start = CommandFramer::Clock::now();
        // The bytes carry made-up times 1 ms apart, so the test does not wait and does not depend
        // on the speed of the machine.
        for (int i = 0; i < bytes.size(); ++i)
            framer.add(bytes.at(i), start + std::chrono::milliseconds(i));
        const auto texts = [](const std::vector<CommandFramer::Command> &commands) {
            QStringList list;
            for (const CommandFramer::Command &command : commands)
                list << QString::fromStdString(command.text);
            return list;
        };
        // The order matters: take(false) must come first, because take(true) also ends a pending
        // argument and would put it in the first list.
        QCOMPARE(texts(framer.take(false)), whileTalking);
        QCOMPARE(texts(framer.take(true)), afterSilence);
        QVERIFY(framer.empty());
    }

    // The supply model alone: its answers and each fault that shapes them.
    void modelFaults_data()
    {
        // modelFaults compares this name with fixed strings to choose the option. A name that
        // matches none leaves every fault off, as the empty one does on purpose, so a misspelt row
        // would test a healthy supply.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("replies");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("healthy reading") << ""
                                         << "VOUT1?" << true << QByteArray("05.00");
        QTest::newRow("silent") << "silent"
                                << "VOUT1?" << false << QByteArray();
        QTest::newRow("garbage") << "garbage"
                                 << "IOUT1?" << true << QByteArray("#?x!z");
        QTest::newRow("stray byte") << "stray byte"
                                    << "VSET1?" << true << QByteArray("#05.00");
        QTest::newRow("extra byte") << "extra byte"
                                    << "ISET1?" << true << QByteArray("1.000\xBC");
        QTest::newRow("short identity") << "short identity"
                                        << "*IDN?" << true << QByteArray("KORADKA3005PV2.0");
        // The offset is added to the set voltage as it is read back: 5.0 + 0.5 gives "05.50".
        QTest::newRow("read-back offset") << "read-back offset"
                                          << "VSET1?" << true << QByteArray("05.50");
        QTest::newRow("set command") << ""
                                     << "VSET1:05.00" << false << QByteArray();
        QTest::newRow("no leading zero") << "no leading zero"
                                         << "VOUT1?" << true << QByteArray("5.00");
        // Only the padding zero goes: "05.00" becomes "5.00", but the zero directly before the
        // point stays, so "0.500" is unchanged. The 0.5 A is what 5 V drives through 10 ohms,
        // below the limit of 1 A.
        QTest::newRow("no leading zero, current") << "no leading zero"
                                                  << "IOUT1?" << true << QByteArray("0.500");
        QTest::newRow("wrong form") << "wrong form"
                                    << "VSET1?" << true << QByteArray("?#.##");
    }

    void modelFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, command);
        QFETCH(bool, replies);
        QFETCH(QByteArray, reply);
        SupplyModel model;
        model.state.setVoltage = 5.0;
        model.state.setCurrent = 1.0;
        model.state.outputOn = true;
        model.options.silent = fault == "silent";
        model.options.garbageReplies = fault == "garbage";
        model.options.strayByteBeforeReply = fault == "stray byte";
        model.options.extraByteAfterCurrentQuery = fault == "extra byte";
        model.options.shortIdentity = fault == "short identity";
        model.options.noLeadingZero = fault == "no leading zero";
        // The value is an interval, not a switch: 1 spoils the very first reply, 0 turns the fault
        // off.
        model.options.wrongFormEvery = fault == "wrong form" ? 1 : 0;
        model.options.voltageReadBackOffset = fault == "read-back offset" ? 0.5 : 0.0;
        // The second argument is the time in ms since the command before; -1.0 stands for no
        // command before, so a minimum gap cannot drop this one.
        const SupplyModel::Outcome outcome = model.execute(command.toStdString(), -1.0);
        QVERIFY(outcome.acted);
        QCOMPARE(outcome.replies, replies);
        QCOMPARE(QByteArray::fromStdString(outcome.reply), reply);
    }

    // The command's options combine in any order: what is named one by one
    // wins over the model's.
    void commandOptionsInAnyOrder_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("identity");
        QTest::newRow("model alone") << QStringList{"--model", "KD6005P"} << QByteArray("KORAD KD6005P V2.2");
        QTest::newRow("identity after the model")
            << QStringList{"--model", "KD6005P", "--identity", "ACME 1"} << QByteArray("ACME 1");
        QTest::newRow("identity before the model")
            << QStringList{"--identity", "ACME 1", "--model", "KD6005P"} << QByteArray("ACME 1");
        // This identity ends in a line feed, which also tells the test body to end its query with
        // one.
        QTest::newRow("dialect before a classic model")
            << QStringList{"--line-dialect", "--model", "KA3005P"} << QByteArray("KORAD KA3005P V5.5\n");
    }

    void commandOptionsInAnyOrder()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, identity);
        QTemporaryDir folder;
        QProcess emulator;
        emulator.start(QStringLiteral(SUPPLY_EMULATOR),
                       QStringList{"--link", folder.filePath("port"), "--no-pacing"} + options);
        // The program prints the path of its terminal as its first line. Waiting for it means the
        // terminal exists before the client opens it.
        QVERIFY(emulator.waitForReadyRead(5000));
        const std::string terminal = emulator.readLine().trimmed().toStdString();
        {
            Client client(terminal);
            // The expected identity decides how the query is sent: in the line dialect "*IDN?"
            // needs its line feed, otherwise the bare text is the whole command.
            client.write(identity.endsWith('\n') ? "*IDN?\n" : "*IDN?");
            QCOMPARE(client.read(identity.size()), identity);
        }
        // The client's block has ended by now, so the terminal is closed before the program is
        // told to stop.
        emulator.terminate();
        QVERIFY(emulator.waitForFinished(5000));
    }

    // A unit that pauses at one place inside its identity: the bytes before
    // it, a silence, then the rest.
    void pausesInsideTheIdentity()
    {
        EmulatorOptions options = unpaced();
        options.identity = "TENMA 72-2535 V2.1";
        // The pause comes after eight characters, which is just "TENMA 72".
        options.identityPauseAt = 8;
        options.identityPauseMs = 60;
        SupplyEmulator emulator(options);
        QVERIFY(emulator.start());
        Client client(emulator.terminalPath());
        client.write("*IDN?");
        // Asks for the whole identity but gives up after 40 ms of silence, less than the pause of
        // 60 ms, so only the first part comes back. The next read allows 100 ms, more than what is
        // left of the pause.
        QCOMPARE(client.read(18, 40), QByteArray("TENMA 72"));
        QCOMPARE(client.read(10, 100), QByteArray("-2535 V2.1"));
        // Other replies do not pause.
        client.write("VSET1?");
        QCOMPARE(client.read(5, 40), QByteArray("00.00"));
    }

    // A power cycle behind an open terminal: after N commands nothing is
    // heard for the silence, then the unit is the other model at power-on.
    // The command tells it as N,MS,MODEL, and refuses a model it does not know.
    void powerCycleIntoAnotherModel_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("taken");
        QTest::newRow("after 2, 300 ms, 72-2535") << "2,300,72-2535" << true;
        QTest::newRow("unknown model") << "2,300,ACME" << false;
        QTest::newRow("no model") << "2,300" << false;
        // The count of commands must be at least 1, so 0 is refused like a malformed option.
        QTest::newRow("no command") << "0,300,72-2535" << false;
    }

    void powerCycleIntoAnotherModel()
    {
        QFETCH(QString, option);
        QFETCH(bool, taken);
        QTemporaryDir folder;
        QProcess emulator;
        emulator.start(
            QStringLiteral(SUPPLY_EMULATOR),
            {"--link", folder.filePath("port"), "--no-pacing", "--model", "KD6005P", "--power-cycle", option});
        if (!taken) {
            QVERIFY(emulator.waitForFinished(5000));
            // A refused option ends the program with status 2 instead of a terminal path.
            QCOMPARE(emulator.exitCode(), 2);
            return;
        }
        QVERIFY(emulator.waitForReadyRead(5000));
        const std::string terminal = emulator.readLine().trimmed().toStdString();
        {
            Client client(terminal);
            // 45 V lies above the 30 V at which the default model stops, so reading back 45.00
            // shows that the KD6005P was in force before the cycle. The argument has only two
            // characters, and the wait after it lets a silence end it.
            client.write("VSET1:45");
            QTest::qWait(20);
            // This is the second command, the one after which the unit falls silent; its own reply
            // still comes.
            client.write("VSET1?");
            QCOMPARE(client.read(5), QByteArray("45.00"));
            client.write("*IDN?");
            // The query falls into the silence and is lost, not answered later. This read uses up
            // 100 ms, and the 300 ms after it bring the total past the 300 ms of the option.
            QCOMPARE(client.read(30, 100), QByteArray());
            QTest::qWait(300);
            client.write("*IDN?");
            QCOMPARE(client.read(18), QByteArray("TENMA 72-2535 V2.1"));
            QTest::qWait(20);
            client.write("VSET1?");
            // The 45 V set before the cycle are gone: the new model starts from its power-on
            // values.
            QCOMPARE(client.read(5), QByteArray("00.00"));
        }
        emulator.terminate();
        QVERIFY(emulator.waitForFinished(5000));
    }

    // One reply in N leaves late; the others at their time.
    void modelLateReplies()
    {
        SupplyModel model;
        model.options.lateReplyEvery = 3;
        model.options.lateReplyMs = 250;
        QList<int> late;
        // The model only reports the delay and does not sleep. With an interval of 3, the third
        // and the sixth reply are late.
        for (int i = 0; i < 6; ++i)
            late << model.execute("STATUS?", -1.0).lateByMs;
        QCOMPARE(late, (QList<int>{0, 0, 250, 0, 0, 250}));
    }

    // A unit that keeps its output's state powers up with the output on:
    // its status says so before any command, on the command line too.
    void outputOnAtPowerOn_data()
    {
        // The expected value is the status byte masked with 0x40, the bit that is set while the
        // output is on; the other bits are left out of the comparison.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("outputBit");
        QTest::newRow("by default off") << QStringList() << 0;
        QTest::newRow("--output-on") << QStringList{"--output-on"} << 0x40;
    }

    void outputOnAtPowerOn()
    {
        QFETCH(QStringList, options);
        QFETCH(int, outputBit);
        QTemporaryDir folder;
        QProcess emulator;
        emulator.start(QStringLiteral(SUPPLY_EMULATOR),
                       QStringList{"--link", folder.filePath("port"), "--no-pacing"} + options);
        QVERIFY(emulator.waitForReadyRead(5000));
        const std::string terminal = emulator.readLine().trimmed().toStdString();
        {
            Client client(terminal);
            client.write("STATUS?");
            const QByteArray status = client.read(1);
            QCOMPARE(status.size(), 1);
            QCOMPARE(status.at(0) & 0x40, outputBit);
        }
        emulator.terminate();
        QVERIFY(emulator.waitForFinished(5000));
    }

    // A unit whose output does not follow its commands.
    void modelOutputStuck()
    {
        SupplyModel model;
        model.options.outputStuck = true;
        // The command is executed as usual, yet the state must not change, so a client notices the
        // fault only by asking for the status.
        model.execute("OUT1", -1.0);
        QVERIFY(!model.state.outputOn);
    }

    // Memory numbers outside 1 to 5 are no commands: nothing is stored or recalled.
    void memoryNumbersOutsideTheFive()
    {
        SupplyModel model;
        // 7 V differs from the 0 V in the memories, so a wrong store would show as 7 in a memory
        // and a wrong recall as 0 in the set voltage. "RCL10" must not pass as "RCL1" with a digit
        // left over.
        model.state.setVoltage = 7.0;
        for (const char *command : {"SAV0", "SAV6", "SAV9", "RCL0", "RCL9", "SAV", "RCL10"})
            model.execute(command, -1.0);
        QCOMPARE(model.state.setVoltage, 7.0);
        for (const SupplyModel::Memory &memory : model.memories)
            QCOMPARE(memory.volts, 0.0);
    }

    // Commands too close to the one before are dropped; the hang-up comes
    // with the Nth command that took effect.
    void modelGapAndHangUp()
    {
        SupplyModel model;
        model.options.minCommandGapMs = 30;
        model.options.hangUpAfterCommands = 2;
        QVERIFY(model.execute("OUT1", -1.0).acted);
        // One ms short of the gap is dropped, while exactly 30 ms below is accepted. The dropped
        // command does not count towards the hang-up either: the OUT0 at 30 ms is the second one
        // that acts.
        QVERIFY(!model.execute("OUT0", 29.0).acted);
        QVERIFY(model.state.outputOn);
        const SupplyModel::Outcome second = model.execute("OUT0", 30.0);
        QVERIFY(second.acted && second.hangUp);
        QVERIFY(!model.state.outputOn);
    }

    void findsCommands_data()
    {
        // Each entry of writes is sent in a write of its own with a short pause after it, so a row
        // can split a command between two writes.
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<double>("setVoltage");

        QTest::newRow("back to back") << QList<QByteArray>{"VSET1:12.50VSET1?"} << QStringList{"VSET1:12.50", "VSET1?"}
                                      << 12.5;
        QTest::newRow("garbage in front") << QList<QByteArray>{"xx?VSET1:03.30"} << QStringList{"VSET1:03.30"} << 3.3;
        QTest::newRow("split command") << QList<QByteArray>{"VSE", "T1:05.00"} << QStringList{"VSET1:05.00"} << 5.0;
        QTest::newRow("short argument ended by the next command")
            << QList<QByteArray>{"VSET1:7OUT1"} << QStringList{"VSET1:7", "OUT1"} << 7.0;
        QTest::newRow("short argument ended by silence")
            << QList<QByteArray>{"VSET1:8.5"} << QStringList{"VSET1:8.5"} << 8.5;
        // The argument is cut at "12.34"; the "56" behind it is dropped and not rounded in.
        QTest::newRow("argument ends at five characters")
            << QList<QByteArray>{"VSET1:12.3456"} << QStringList{"VSET1:12.34"} << 12.34;
        // An empty argument still makes a command, listed as "VSET1:", and the voltage is 0.
        QTest::newRow("no argument") << QList<QByteArray>{"VSET1:OUT1"} << QStringList{"VSET1:", "OUT1"} << 0.0;
        QTest::newRow("unknown command") << QList<QByteArray>{"HELLO", "OUT1"} << QStringList{"OUT1"} << 0.0;
        // The transcript keeps the value as sent, while the state is limited to the model's 30 V.
        QTest::newRow("above the range") << QList<QByteArray>{"VSET1:99.00"} << QStringList{"VSET1:99.00"} << 30.0;
    }

    void findsCommands()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QStringList, found);
        QFETCH(double, setVoltage);

        SupplyEmulator emulator(unpaced());
        QVERIFY(emulator.start());
        Client client(emulator.terminalPath());
        for (const QByteArray &bytes : writes) {
            client.write(bytes);
            // Long enough to part the writes, but it must stay shorter than the silence that ends
            // a command: "VSE" would otherwise be thrown away before "T1:05.00" comes.
            QTest::qWait(3);
        }
        // Polls, because an argument below full width enters the transcript only after the silence
        // that ends it.
        QTRY_COMPARE(commands(emulator), found);
        QCOMPARE(emulator.state().setVoltage, setVoltage);
    }

    // Replies leave at the line's rate: "*IDN?" and thirty characters back take
    // 35 byte times of about 1.04 ms.
    void pacesLikeTheLine()
    {
        // Default options, so the pacing stays on.
        SupplyEmulator emulator;
        QVERIFY(emulator.start());
        Client client(emulator.terminalPath());
        QElapsedTimer clock;
        clock.start();
        client.write("*IDN?");
        const QByteArray reply = client.read(30);
        const double ms = clock.nsecsElapsed() / 1e6;
        QCOMPARE(reply, QByteArray("KORAD KA3005P V5.5 SN:00000001"));
        // 5 bytes out and 30 back make 35 byte times, about 36.4 ms. The lower bound allows 5 %
        // less, about 34.6 ms; the upper one adds 15 ms for delays of the system.
        QVERIFY2(ms >= 35 * SupplyEmulator::byteTimeMs * 0.95 && ms < 35 * SupplyEmulator::byteTimeMs + 15,
                 qPrintable(QString::number(ms)));
    }

    void loadModel_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("amps");
        QTest::addColumn<double>("ohms");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QByteArray>("voltage");
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<int>("status");
        // With the output off both readings are zero. Bit 0 of the status is set all the same, so
        // it does not tell that the output is on; that is 0x40.
        QTest::newRow("output off") << 12.0 << 1.0 << 10.0 << false << QByteArray("00.00") << QByteArray("0.000")
                                    << 0x11;
        QTest::newRow("constant voltage")
            << 5.0 << 1.0 << 10.0 << true << QByteArray("05.00") << QByteArray("0.500") << 0x51;
        // 12 V into 10 ohms would draw 1.2 A, above the limit of 0.5 A. The current is held there,
        // the voltage falls to 0.5 x 10 = 5 V, and bit 0 of the status is clear.
        QTest::newRow("constant current")
            << 12.0 << 0.5 << 10.0 << true << QByteArray("05.00") << QByteArray("0.500") << 0x50;
        // 10 V into 10 ohms draws exactly the limit of 1 A, which still counts as constant
        // voltage.
        QTest::newRow("at the limit") << 10.0 << 1.0 << 10.0 << true << QByteArray("10.00") << QByteArray("1.000")
                                      << 0x51;
    }

    void loadModel()
    {
        QFETCH(double, volts);
        QFETCH(double, amps);
        QFETCH(double, ohms);
        QFETCH(bool, on);
        QFETCH(QByteArray, voltage);
        QFETCH(QByteArray, current);
        QFETCH(int, status);

        EmulatorOptions options = unpaced();
        options.loadOhms = ohms;
        SupplyEmulator emulator(options);
        QVERIFY(emulator.start());
        Client client(emulator.terminalPath());
        // Both numbers are padded to the full five characters, such as "05.00" and "1.000", so
        // each command ends at its last byte and both can go in one write without a silence
        // between them.
        client.write(QStringLiteral("VSET1:%1ISET1:%2").arg(volts, 5, 'f', 2, '0').arg(amps, 5, 'f', 3).toLatin1());
        client.write(on ? "OUT1" : "OUT0");
        client.write("VOUT1?");
        QCOMPARE(client.read(5), voltage);
        client.write("IOUT1?");
        QCOMPARE(client.read(5), current);
        client.write("STATUS?");
        const QByteArray byte = client.read(1);
        QCOMPARE(byte.size(), 1);
        // The cast keeps a status with its top bit set from turning negative where char is signed.
        QCOMPARE(int(static_cast<unsigned char>(byte[0])), status);
    }

    void dropsCommandsThatFollowTooClosely()
    {
        EmulatorOptions options = unpaced();
        options.minCommandGapMs = 30;
        SupplyEmulator emulator(options);
        QVERIFY(emulator.start());
        Client client(emulator.terminalPath());
        client.write("OUT1");
        // 40 ms are more than the gap of 30, so VSET1 is accepted. OUT0 follows it in the same
        // write and is dropped, which leaves the output on.
        QTest::qWait(40);
        client.write("VSET1:01.00OUT0");
        QTRY_COMPARE(commands(emulator), (QStringList{"OUT1", "VSET1:01.00", "OUT0 (dropped)"}));
        QVERIFY(emulator.state().outputOn);
    }

    // Hanging up removes the device link as unplugging removes a device node;
    // plugging in brings a new terminal under the same link.
    void hangsUpAndComesBack()
    {
        QTemporaryDir folder;
        const std::string link = (folder.path() + "/korad").toStdString();
        EmulatorOptions options = unpaced();
        options.hangUpAfterCommands = 2;
        SupplyEmulator emulator(options);
        QVERIFY(emulator.start());
        QVERIFY(emulator.linkAs(link));
        {
            Client client(link);
            client.write("OUT1");
            client.write("OUT0");
            QTRY_VERIFY(!emulator.pluggedIn());
            QVERIFY(!QFileInfo::exists(QString::fromStdString(link)));
            char byte = 0;
            // The client still holds the old terminal open. On a live line this read would wait
            // for a byte; after the hang-up it returns at once with end of file or an error.
            QVERIFY(::read(client.fd, &byte, 1) <= 0); // hung up
        }
        // The limit of two commands is taken away before the supply is plugged in, so that the new
        // connection does not end the same way.
        emulator.setOptions(unpaced());
        QVERIFY(emulator.plugIn());
        // The link has to lead to the terminal the emulator has now; a client that knows only the
        // link finds the supply again.
        QCOMPARE(QFileInfo(QString::fromStdString(link)).symLinkTarget(),
                 QString::fromStdString(emulator.terminalPath()));
        Client again(link);
        again.write("VSET1?");
        QCOMPARE(again.read(5), QByteArray("00.00"));
        emulator.stop();
        QVERIFY(!QFileInfo::exists(QString::fromStdString(link)));
    }

    // A set command that arrives just before the client closes still counts.
    void keepsWorkingWithoutAClient()
    {
        SupplyEmulator emulator(unpaced());
        QVERIFY(emulator.start());
        {
            Client client(emulator.terminalPath());
            // The argument has full width, so the command is complete with its last byte although
            // the client closes right after it.
            client.write("VSET1:09.00");
        }
        // With the client gone there is no reply to wait for, so the test polls the state until
        // the command has taken effect.
        QTRY_COMPARE(emulator.state().setVoltage, 9.0);
        // The second client opens the same terminal path: the first one closing it must neither
        // end the terminal nor reset the supply.
        Client later(emulator.terminalPath());
        later.write("VSET1?");
        QCOMPARE(later.read(5), QByteArray("09.00"));
    }
};

VOLTIQON_GUILESS_TEST_MAIN(EmulatorTest)
#include "tst_emulator.moc"
