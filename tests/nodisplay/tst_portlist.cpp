// The ports the machine has, by the names a user knows them by: by-id names,
// the order of the list, what --port accepts, the holder of a device under
// any of its names, the file a window on a port keeps its settings in, the
// title of such a window, and the lines of the tool's list.

#include "core/link/portlist.h"
#include "core/link/portprobe.h"
#include "core/remote/ownerprobe.h"
#include "core/settings/configvar.h"
#include "support/emulatedsupply.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Builds a port record by hand, so a test can describe a port without such a device being there.
// The USB flag follows from the vendor alone: with the default of zero the port counts as one that
// is not on USB, whatever the product is.
FoundPort port(const QString &path, const QString &byId, quint16 vendor = 0, quint16 product = 0)
{
    FoundPort found;
    found.path = path;
    found.byId = byId;
    found.usb = vendor != 0;
    found.vendorId = vendor;
    found.productId = product;
    return found;
}

// The file is left empty and closes when the function returns. A regular file is enough where a
// test needs only a path that exists and that links can lead to.
void makeFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// A slot whose name ends in _data fills the table for the slot without that ending, which Qt Test
// then runs once for each row. Temporary folders and emulated supplies are locals of the slots, so
// each row starts with new ones. Names under /dev, lock files and settings files lie outside them
// and are shared by the whole run.
class PortListTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // A device is known by the link in the by-id folder that leads to it,
    // whether it is named by its node or by another link.
    void byIdNames()
    {
        // The by-id folder is one level below the devices, so the link korad beside them is not
        // itself a by-id name. Only ttyACM0 gets a link inside the folder; ttyACM1 exists without
        // one.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("by-id"));
        QDir().mkpath(folder);
        makeFile(dir.filePath(QStringLiteral("ttyACM0")));
        makeFile(dir.filePath(QStringLiteral("ttyACM1")));
        // QFile::link makes the link at its second argument, leading to the first.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("ttyACM0")), folder + QStringLiteral("/usb-Unit_A-if00")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("ttyACM0")), dir.filePath(QStringLiteral("korad"))));

        // The node, a link from elsewhere and the by-id link itself all give the same name. A
        // device without a by-id link and a path that does not exist both give an empty string.
        QCOMPARE(byIdNameOf(dir.filePath(QStringLiteral("ttyACM0")), folder), QStringLiteral("usb-Unit_A-if00"));
        QCOMPARE(byIdNameOf(dir.filePath(QStringLiteral("korad")), folder), QStringLiteral("usb-Unit_A-if00"));
        QCOMPARE(byIdNameOf(folder + QStringLiteral("/usb-Unit_A-if00"), folder), QStringLiteral("usb-Unit_A-if00"));
        QCOMPARE(byIdNameOf(dir.filePath(QStringLiteral("ttyACM1")), folder), QString());
        QCOMPARE(byIdNameOf(dir.filePath(QStringLiteral("gone")), folder), QString());

        // Asked for by the name korad, the port is still shown by its by-id name and opened
        // through the by-id link, so the result does not keep the name it was asked for by.
        const std::optional<FoundPort> given = portAt(dir.filePath(QStringLiteral("korad")), {}, folder);
        QVERIFY(given);
        QCOMPARE(given->shownName(), QStringLiteral("usb-Unit_A-if00"));
        QCOMPARE(given->openName(folder), folder + QStringLiteral("/usb-Unit_A-if00"));
        QVERIFY(!portAt(dir.filePath(QStringLiteral("gone")), {}, folder));
    }

    // The family's units first, then by the name shown.
    void order()
    {
        // The list starts out of order in both respects: the family's units come last, and unit B
        // stands before unit A.
        QList<FoundPort> ports{port("/dev/ttyUSB0", "usb-FTDI_Cable-if00", 0x0403, 0x6001),
                               port("/dev/ttyS0", QString()),
                               port("/dev/ttyACM1", "usb-Unit_B-if00", familyVendorId, familyProductId),
                               port("/dev/ttyACM0", "usb-Unit_A-if00", familyVendorId, familyProductId)};
        sortPorts(&ports);
        QStringList shown;
        for (const FoundPort &found : ports)
            shown << found.shownName() + QLatin1Char(' ') + found.usbId();
        // Unit A comes before unit B although its device number does not decide it, since the key
        // is the shown name. Among the others "/dev/ttyS0" sorts before "usb-FTDI_Cable-if00", as
        // a slash comes before a letter. A port that is not on USB has an empty id, hence the
        // space at the end of its entry.
        QCOMPARE(shown,
                 (QStringList{"usb-Unit_A-if00 0416:5011", "usb-Unit_B-if00 0416:5011", "/dev/ttyS0 ",
                              "usb-FTDI_Cable-if00 0403:6001"}));
    }

    // An empty result means the name is refused. COM16 is accepted and COM17 is not, which pins
    // the upper end of the COM names. BYID marks where the folder's path belongs, as that folder
    // does not exist until the row runs.
    void resolvedNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("korad") << "korad"
                               << "korad";
        QTest::newRow("COM16") << "COM16"
                               << "COM16";
        QTest::newRow("path") << "/dev/ttyACM7"
                              << "/dev/ttyACM7";
        QTest::newRow("by-id name") << "usb-Unit_A-if00"
                                    << "BYID/usb-Unit_A-if00";
        QTest::newRow("bare device name") << "null"
                                          << "null";
        QTest::newRow("COM17") << "COM17"
                               << "";
        QTest::newRow("unknown name") << "usb-Nothing-if00"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void resolvedNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, resolved);
        QTemporaryDir dir;
        // The link leads to /dev/null, a target that is there on any Linux machine, so the by-id
        // name resolves without a serial device.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("usb-Unit_A-if00"))));
        // The replacement works on the fetched string in place and changes only the row that holds
        // BYID. The temporary folder is passed as the by-id folder.
        QCOMPARE(resolvePortName(given, dir.path()), resolved.replace(QLatin1String("BYID"), dir.path()));
    }

    // The serial module locks a device by the name it was opened by; the
    // holder is found under the device's other names too.
    void holderUnderAnotherName()
    {
        // The lock is made under the link's name while the question is asked with the node's name,
        // so a lookup of the node's own lock file alone would find nothing. The same folder holds
        // both and is passed as the by-id folder.
        QTemporaryDir dir;
        makeFile(dir.filePath(QStringLiteral("ttyACM0")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("ttyACM0")), dir.filePath(QStringLiteral("usb-Unit_A-if00"))));
        // Asked before the lock exists, so the holder found later can only come from that lock.
        QVERIFY(!deviceHolder(dir.filePath(QStringLiteral("ttyACM0")), dir.path()));

        QFile lock(serialLockFolders().constFirst() + QLatin1Char('/')
                   + portLockName(dir.filePath(QStringLiteral("usb-Unit_A-if00"))));
        QVERIFY2(lock.open(QIODevice::WriteOnly), qPrintable(lock.fileName()));
        // The process id is this test's own, which is sure to be running; a lock naming an ended
        // process would give no holder. The second line says voltiqon, yet the holder is not taken
        // for the program below, so that text does not decide who holds the port.
        lock.write(QByteArray::number(qint64(::getpid())) + "\nvoltiqon\nhost\n");
        lock.close();
        const std::optional<PortHolder> holder = deviceHolder(dir.filePath(QStringLiteral("ttyACM0")), dir.path());
        // Removed before the checks, since a failed check returns from the slot at once and would
        // leave the lock for later tests.
        lock.remove();
        QVERIFY(holder);
        QCOMPARE(holder->pid, qint64(::getpid()));
        QVERIFY(!heldByVoltiqon(holder)); // the test program is not ours
        QVERIFY(heldByVoltiqon(PortHolder{12, QStringLiteral("voltiqon-cli")}));
    }

    // A by-id path gives just its last part. Any other path keeps all its parts with slashes
    // turned to underscores, so /dev/ttyACM0 becomes _dev_ttyACM0, which can serve as a single
    // file name.
    void settingsNames_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("name");
        QTest::newRow("by-id") << "/dev/serial/by-id/usb-Unit_A-if00"
                               << "usb-Unit_A-if00";
        QTest::newRow("device path") << "/dev/ttyACM0"
                                     << "_dev_ttyACM0";
        QTest::newRow("korad") << "korad"
                               << "korad";
    }

    void settingsNames()
    {
        QFETCH(QString, port);
        QFETCH(QString, name);
        QCOMPARE(portSettingsName(port), name);
    }

    // A window on a port starts from what the main file holds, then keeps a
    // file of its own: its writes never reach the main file nor another
    // port's.
    void settingsFilePerPort()
    {
        // The main file must hold its value before the first object for a port is made, because
        // that is what the port's own file is filled from.
        ConfigVar main;
        main.WriteSetting("Player_StartLine", QStringLiteral("7"));
        const QString mainFile = main.FileName();

        ConfigVar unitA(QStringLiteral("/dev/serial/by-id/usb-Unit_A-if00"));
        // The port's file lies in the same folder as the main file.
        QCOMPARE(unitA.FileName(), QFileInfo(mainFile).dir().filePath(QStringLiteral("usb-Unit_A-if00.conf")));
        QString text;
        unitA.ReadSetting("Player_StartLine", &text);
        QCOMPARE(text, QStringLiteral("7"));
        unitA.WriteSetting("Player_StartLine", QStringLiteral("11"));

        ConfigVar unitB(QStringLiteral("/dev/serial/by-id/usb-Unit_B-if00"));
        {
            // The batch has a scope of its own, so it is gone before the values are read back.
            // This checks that writes collected in a batch also reach only unit B's file.
            ConfigVar::Batch batch(&unitB);
            unitB.WriteSetting("Player_StartLine", QStringLiteral("22"));
            QVERIFY(batch.commit());
        }
        main.ReadSetting("Player_StartLine", &text);
        QCOMPARE(text, QStringLiteral("7"));
        // A new object for unit A reads 11, not 7: the value was kept in the file, and opening the
        // port again did not copy the main file over it.
        ConfigVar(QStringLiteral("/dev/serial/by-id/usb-Unit_A-if00")).ReadSetting("Player_StartLine", &text);
        QCOMPARE(text, QStringLiteral("11"));
        unitB.ReadSetting("Player_StartLine", &text);
        QCOMPARE(text, QStringLiteral("22"));

        // Filled once: a later change of the main file stays there.
        main.WriteSetting("Player_EndLine", QStringLiteral("50"));
        // The variable still holds 22 from the read before, so the empty result shows that reading
        // a missing key clears it.
        ConfigVar(QStringLiteral("/dev/serial/by-id/usb-Unit_A-if00")).ReadSetting("Player_EndLine", &text);
        QCOMPARE(text, QString());
    }

    // With no port the title is the program's name alone. The model appears only once it is known,
    // and both spellings of a by-id path shorten to the same name.
    void titles_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain window") << ""
                                      << ""
                                      << "Tamrels Voltiqon V1.0";
        QTest::newRow("port, unit not yet known") << "/dev/ttyACM0"
                                                  << ""
                                                  << "Tamrels Voltiqon V1.0 \u2013 /dev/ttyACM0";
        QTest::newRow("by-id port as the serial module names it") << "serial/by-id/usb-Unit_A-if00"
                                                                  << ""
                                                                  << "Tamrels Voltiqon V1.0 \u2013 usb-Unit_A-if00";
        QTest::newRow("by-id port and model") << "/dev/serial/by-id/usb-Unit_A-if00"
                                              << "Korad KD6005P"
                                              << "Tamrels Voltiqon V1.0 \u2013 Korad KD6005P on usb-Unit_A-if00";
    }

    void titles()
    {
        QFETCH(QString, port);
        QFETCH(QString, model);
        QFETCH(QString, title);
        QCOMPARE(windowTitleText(port, model), title);
    }

    // An unprobed line has three columns. A probed one with tabs has eight, with volts and amps as
    // bare numbers apart and an empty note left empty at the end. The text form joins the ratings
    // as "60 V, 5 A" and writes a dash for the empty note.
    void listLines_data()
    {
        QTest::addColumn<bool>("probed");
        QTest::addColumn<bool>("tabs");
        QTest::addColumn<QString>("line");
        QTest::newRow("text") << false << false << "/dev/ttyACM0  usb-Unit_A-if00  0416:5011";
        QTest::newRow("tsv") << false << true << "/dev/ttyACM0\tusb-Unit_A-if00\t0416:5011";
        QTest::newRow("text, probed")
            << true << false
            << "/dev/ttyACM0  usb-Unit_A-if00  0416:5011  KORAD KD6005P V2.0  Korad KD6005P  60 V, 5 A  -";
        QTest::newRow("tsv, probed")
            << true << true << "/dev/ttyACM0\tusb-Unit_A-if00\t0416:5011\tKORAD KD6005P V2.0\tKorad KD6005P\t60\t5\t";
    }

    void listLines()
    {
        QFETCH(bool, probed);
        QFETCH(bool, tabs);
        QFETCH(QString, line);
        PortReport report;
        report.port = port("/dev/ttyACM0", "usb-Unit_A-if00", familyVendorId, familyProductId);
        report.probed = probed;
        // The probe's results are filled in for every row, so the unprobed rows show that the flag
        // alone keeps them off the line.
        report.identity = QStringLiteral("KORAD KD6005P V2.0");
        report.model = QStringLiteral("Korad KD6005P");
        report.ratedVolts = 60;
        report.ratedAmps = 5;
        QCOMPARE(portReportLine(report, tabs), line);
    }

    // A held port is never opened: its holder is named, and with no owner
    // that answers, no identity is given.
    void probeOfAHeldPort()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs(QStringLiteral("usb-held")));
        QFile lock(serialLockFolders().constFirst() + QLatin1Char('/') + portLockName(QStringLiteral("usb-held")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // This process is running, so the lock counts as held for as long as the file is there.
        lock.write(QByteArray::number(qint64(::getpid())) + '\n');
        lock.close();
        const PortReport report = probePort(*portAt(QStringLiteral("/dev/usb-held"), {}), ownerSupplyIdentity);
        // The lock goes before the comparisons, so a failure among them does not leave the port
        // held for later tests.
        lock.remove();
        QCOMPARE(report.note, QStringLiteral("held by %1 (pid %2)").arg(commName()).arg(::getpid()));
        QVERIFY(report.identity.isEmpty());
        // No byte reached the supply, which shows that the port was left alone and not merely that
        // its answer was dropped.
        QVERIFY(supply.received().isEmpty());
    }

    // A probe unasked writes to the family's units by their USB id and to
    // the device the program's own port names lead to, nothing else: any
    // other serial port may be another instrument, a modem or a controller.
    void probedUnasked_data()
    {
        QTest::addColumn<QString>("plugged"); // the emulator's name under /dev
        QTest::addColumn<quint16>("vendor");
        QTest::addColumn<quint16>("product");
        QTest::addColumn<bool>("probed");
        QTest::newRow("the family's USB id") << "ttyACM7" << familyVendorId << familyProductId << true;
        QTest::newRow("another USB adapter") << "ttyUSB7" << quint16(0x0403) << quint16(0x6001) << false;
        QTest::newRow("another product of the family's maker")
            << "ttyACM8" << familyVendorId << quint16(0x5012) << false;
        QTest::newRow("a built-in port") << "ttyS7" << quint16(0) << quint16(0) << false;
        QTest::newRow("the port korad leads to") << "korad" << quint16(0) << quint16(0) << true;
        QTest::newRow("the port COM2 leads to") << "COM2" << quint16(0) << quint16(0) << true;
        QTest::newRow("the port COM16 leads to") << "COM16" << quint16(0) << quint16(0) << true;
        QTest::newRow("the port COM17 leads to") << "COM17" << quint16(0) << quint16(0) << false;
    }

    void probedUnasked()
    {
        QFETCH(QString, plugged);
        QFETCH(quint16, vendor);
        QFETCH(quint16, product);
        QFETCH(bool, probed);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs(plugged));
        // The port is described by the device at the end of the link, not by the plugged name. For
        // korad, COM2 and COM16 the function must therefore find out itself that one of those
        // names leads to this device. The path is empty if the link leads nowhere.
        const QString device = QFileInfo(QStringLiteral("/dev/") + plugged).canonicalFilePath();
        QVERIFY(!device.isEmpty());
        // The leading colons are needed: inside the class the plain name means this slot, which
        // hides the function under test.
        QCOMPARE(::probedUnasked(port(device, QString(), vendor, product)), probed);
        // The name is taken away so that the next row does not find it still leading to a device.
        QFile::remove(QStringLiteral("/dev/") + plugged);
    }

    // What the list does with a port of each kind: a port out of the probe's
    // reach is not written to and says so; one the user named, and every
    // port with --probe-all, is asked.
    void listReach_data()
    {
        // The reach is carried as an int and turned back into the enum in the test.
        QTest::addColumn<int>("reach");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("family");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("note");
        QTest::newRow("list") << int(ProbeReach::None) << false << false << false << QString();
        QTest::newRow("--probe, another port")
            << int(ProbeReach::Family) << false << false << false << "not probed (--probe-all)";
        QTest::newRow("--probe, a port the user named")
            << int(ProbeReach::Family) << true << false << true << QString();
        QTest::newRow("--probe, the family's USB id") << int(ProbeReach::Family) << false << true << true << QString();
        QTest::newRow("--probe-all, another port") << int(ProbeReach::All) << false << false << true << QString();
    }

    void listReach()
    {
        QFETCH(int, reach);
        QFETCH(bool, named);
        QFETCH(bool, family);
        QFETCH(bool, asked);
        QFETCH(QString, note);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs(QStringLiteral("ttyS7")));
        const FoundPort found = family ? port(QStringLiteral("/dev/ttyS7"), QString(), familyVendorId, familyProductId)
                                       : port(QStringLiteral("/dev/ttyS7"), QString());
        const PortReport report = listReport(found, ProbeReach(reach), named, ownerSupplyIdentity);
        // The flag follows the reach and not whether this port was asked: with --probe, a port
        // that was passed over still has it set, and its note tells that it was not probed.
        QCOMPARE(report.probed, ProbeReach(reach) != ProbeReach::None);
        QCOMPARE(report.note, note);
        QCOMPARE(report.identity, asked ? QString::fromStdString(supply.emulator.options().identity) : QString());
        // Checked only for ports that must not be asked, where even a single byte sent would be
        // wrong.
        if (!asked)
            QCOMPARE(supply.received(), QByteArray());
        QFile::remove(QStringLiteral("/dev/ttyS7"));
    }

    // A port where nothing answers and one whose unit answers with no whole
    // identity each say so, and neither names a unit.
    void probeNotes_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("note");
        QTest::newRow("silent") << true << "no answer";
        QTest::newRow("garbled identity") << false << "identity not whole";
    }

    void probeNotes()
    {
        QFETCH(bool, silent);
        QFETCH(QString, note);
        EmulatorOptions options = EmulatedSupply::fastOptions();
        options.silent = silent;
        // The two faults exclude each other, so each row has one cause for its note: no reply at
        // all, or replies that are garbage.
        options.garbageReplies = !silent;
        EmulatedSupply supply(options);
        QVERIFY(supply.plugInAs());
        // The port is not marked as named by the user and has no family USB id set here, so what
        // puts it within the probe's reach is that korad is one of the program's own port names.
        const PortReport report
            = listReport(*portAt(QStringLiteral("/dev/korad"), {}), ProbeReach::Family, false, ownerSupplyIdentity);
        QVERIFY(report.probed);
        QCOMPARE(report.note, note);
        QCOMPARE(report.identity, QString());
        QCOMPARE(report.model, QString());
        QCOMPARE(report.ratedVolts, 0.0);
        // The query did go out, so the note comes from what the supply did and not from a port
        // that was passed over.
        QVERIFY(supply.received().contains("*IDN?"));
        // Seven tabs separate eight columns, and the six between the path and the note are empty.
        // Ratings of zero are thus left blank instead of being written as 0.
        QCOMPARE(portReportLine(report, true), QStringLiteral("/dev/korad\t\t\t\t\t\t\t") + note);
    }

private:
    // Reads the name the kernel has for this process, to compare with the holder's name in the
    // note. The file ends in a newline, which is trimmed; if it cannot be opened the result is
    // empty.
    static QString commName()
    {
        QFile comm(QStringLiteral("/proc/self/comm"));
        return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(PortListTest)
#include "tst_portlist.moc"
