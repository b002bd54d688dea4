// Who holds a serial port, from the serial module's lock file: its name for
// each form of port name, the process id in each form a lock file holds it,
// the program that /proc names for it, and no holder for a lock file that
// names no process or one that has ended; the texts that say so.

#include "core/link/portholder.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstring>

namespace {

const QString lockFolder = QStringLiteral("locks");

void writeLock(const QString &name, const QByteArray &bytes)
{
    QFile lock(lockFolder + QLatin1Char('/') + name);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(bytes);
}

QByteArray binaryPid(qint32 pid)
{
    QByteArray bytes(sizeof pid, '\0');
    std::memcpy(bytes.data(), &pid, sizeof pid);
    return bytes;
}

} // namespace

class PortHolderTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(lockFolder).removeRecursively();
        QDir().mkpath(lockFolder);
    }

    void lockNames_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("lock");
        QTest::newRow("bare name") << "korad"
                                   << "LCK..korad";
        QTest::newRow("COM name") << "COM7"
                                  << "LCK..COM7";
        QTest::newRow("device path") << "/dev/ttyACM0"
                                     << "LCK..ttyACM0";
        QTest::newRow("path below /dev") << "/dev/serial/by-id/usb-x"
                                         << "LCK..serial_by-id_usb-x";
    }

    void lockNames()
    {
        QFETCH(QString, port);
        QFETCH(QString, lock);
        QCOMPARE(portLockName(port), lock);
    }

    // The process id as Qt and as UUCP tools write it, for this test's own
    // process and for another; a lock file that names none, or a process that
    // has ended, gives no holder.
    void holders_data()
    {
        QTest::addColumn<QString>("whose"); // "this", "child", "ended", "none"
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("program");
        QTest::newRow("Qt's lines, this process")
            << "this" << QByteArray("%1\ntst_portholder\nhost\n") << "tst_portholder";
        QTest::newRow("UUCP's padded text, another process") << "child" << QByteArray("%1\n") << "sleep";
        QTest::newRow("four bytes of an int, another process") << "child" << QByteArray("binary") << "sleep";
        QTest::newRow("a process that has ended") << "ended" << QByteArray("%1\n") << "";
        QTest::newRow("letters") << "none" << QByteArray("minicom\n") << "";
        QTest::newRow("empty") << "none" << QByteArray() << "";
        QTest::newRow("pid 0") << "none" << QByteArray("0\n") << "";
    }

    void holders()
    {
        QFETCH(QString, whose);
        QFETCH(QByteArray, form);
        QFETCH(QString, program);
        QProcess child;
        qint64 pid = 0;
        if (whose == QLatin1String("this")) {
            pid = QCoreApplication::applicationPid();
        } else if (whose != QLatin1String("none")) {
            child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(child.waitForStarted());
            pid = child.processId();
            if (whose == QLatin1String("ended")) {
                child.kill();
                QVERIFY(child.waitForFinished());
            }
        }
        const QByteArray bytes = form == "binary" ? binaryPid(qint32(pid))
            : form.contains("%1") ? QByteArray(form).replace("%1", QByteArray::number(pid).rightJustified(10, ' '))
                                  : form;
        writeLock(QStringLiteral("LCK..ttyUSB3"), bytes);

        const std::optional<PortHolder> holder = portHolder(QStringLiteral("/dev/ttyUSB3"), {lockFolder});
        QCOMPARE(holder.has_value(), !program.isEmpty());
        if (holder) {
            QCOMPARE(holder->pid, pid);
            QCOMPARE(holder->program, program);
        }
        QVERIFY(!portHolder(QStringLiteral("/dev/ttyUSB4"), {lockFolder}));
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
    }

    void texts()
    {
        QCOMPARE(portInUseText(PortHolder{1234, QStringLiteral("minicom")}),
                 QStringLiteral("in use by minicom (pid 1234)"));
        QCOMPARE(portInUseText(PortHolder{1234, QString()}), QStringLiteral("in use by a program (pid 1234)"));
        QCOMPARE(portInUseText(std::nullopt), QStringLiteral("in use by another program"));
    }
};

VOLTIQON_GUILESS_TEST_MAIN(PortHolderTest)
#include "tst_portholder.moc"
