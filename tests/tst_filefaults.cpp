// Files that cannot be written: a data folder that cannot be created, and
// settings that cannot be written. Nothing saved before is lost, a failed
// measurement save says so and the program goes on, and settings that Quit
// cannot write are said, tried again or let go as the user chooses.

#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/TamrelsDaten";
}

// Clicks Quit within the event loop, as a user does; the loop's exit code.
int quitInTheLoop(hmi &window)
{
    QTimer::singleShot(0, [&window] { window.ui.Button_Quit->click(); });
    return QApplication::exec();
}

QByteArray settingsBytes()
{
    QFile file(settingsFolder() + "/Korad.conf");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class FileFaultsTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // With the working folder read-only and no "SupplyData" in it, the start
    // goes on without the folder and a save says it cannot.
    void dataFolderCannotBeCreated()
    {
        QDir("SupplyData").removeRecursively();
        const QString work = QDir::currentPath();
        QVERIFY(privatemounts::bindReadOnly(work));
        {
            hmi window;
            QVERIFY(!QDir("SupplyData").exists());
            BoxAnswerer boxes;
            window.ui.Button_Save->click();
            QCOMPARE(boxes.texts(), QStringList{"Can not save file!"});
            QCOMPARE(window.saveCount, 0);
            QVERIFY(window.plot->SampleAt(72) > 0.99); // the samples are still there
        }
        QVERIFY(privatemounts::unmount(work));
        QVERIFY(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    // Settings that cannot be written: Quit says so in an "Error" box that
    // names the file and the system's reason, and leaves the file as it was.
    // "Retry" tries again, "Quit anyway" quits with the settings lost; once
    // the cause is gone, "Retry" writes them. Each fault binds root as well.
    void settingsCannotBeWritten_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file is a folder") << "file is a folder"
                                          << "Is a directory";
        QTest::newRow("file read-only") << "file read-only"
                                        << "Read-only file system";
        QTest::newRow("folder read-only") << "folder read-only"
                                          << "Read-only file system";
        QTest::newRow("disk full") << "disk full"
                                   << "No space left on device";
        QTest::newRow("folder cannot be made") << "folder cannot be made"
                                               << "Not a directory";
    }

    void settingsCannotBeWritten()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString folder = settingsFolder();
        const QString file = folder + "/Korad.conf";
        // What a row that failed may have left in place.
        privatemounts::unmount(file);
        privatemounts::unmount(folder);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        if (fault == QLatin1String("disk full")) {
            QDir().mkpath(folder);
            QVERIFY(privatemounts::mountSmallFilesystem(folder, 16));
        }
        if (fault != QLatin1String("file is a folder") && fault != QLatin1String("folder cannot be made")) {
            hmi window;
            window.ui.line_PlayStop->setText(QStringLiteral("42"));
        }
        const QByteArray saved = settingsBytes();
        QVERIFY(fault == QLatin1String("file is a folder") || fault == QLatin1String("folder cannot be made")
                || saved.contains("Player_EndLine=42"));

        const QString boundReadOnly = fault == QLatin1String("file read-only") ? file
            : fault == QLatin1String("folder read-only")                       ? folder
                                                                               : QString();
        if (fault == QLatin1String("file is a folder")) {
            QVERIFY(QDir().mkpath(file));
        } else if (!boundReadOnly.isEmpty()) {
            QVERIFY(privatemounts::bindReadOnly(boundReadOnly));
        } else if (fault == QLatin1String("disk full")) {
            QFile filler(folder + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (filler.write(QByteArray(512, 'x')) > 0) { }
        } else {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const auto mendIt = [&] {
            if (fault == QLatin1String("file is a folder"))
                return QDir(file).removeRecursively();
            if (fault == QLatin1String("disk full"))
                return QFile::remove(folder + "/filler");
            if (fault == QLatin1String("folder cannot be made"))
                return QFile::remove(folder);
            return privatemounts::unmount(boundReadOnly);
        };

        // Retry while the cause stays, then Quit anyway: the file as it was.
        {
            hmi window;
            window.ui.line_PlayStop->setText(QStringLiteral("17"));
            BoxAnswerer boxes;
            boxes.answers = QStringList{"Retry", "Quit anyway"};
            QCOMPARE(quitInTheLoop(window), 0);
            QCOMPARE(boxes.texts(), (QStringList{"Can not save settings!", "Can not save settings!"}));
            for (const BoxAnswerer::Box &box : boxes.boxes) {
                QCOMPARE(box.title, QStringLiteral("Error"));
                QCOMPARE(box.informativeText, QStringLiteral("%1: %2").arg(file, reason));
                QCOMPARE(box.buttonTexts.size(), 2);
                QVERIFY(box.buttonTexts.contains("Retry") && box.buttonTexts.contains("Quit anyway"));
                QCOMPARE(box.parent, &window);
            }
        }
        if (fault == QLatin1String("file is a folder"))
            QVERIFY(QFileInfo(file).isDir());
        else if (fault == QLatin1String("folder cannot be made"))
            QVERIFY(QFileInfo(folder).isFile());
        else
            QCOMPARE(settingsBytes(), saved);

        // Retry once the cause is gone: written.
        {
            hmi window;
            window.ui.line_PlayStop->setText(QStringLiteral("23"));
            BoxAnswerer boxes(0, mendIt);
            boxes.answers = QStringList{"Retry"};
            QCOMPARE(quitInTheLoop(window), 0);
            QCOMPARE(boxes.texts(), QStringList{"Can not save settings!"});
            QVERIFY(boxes.boxes.first().probe);
        }
        QVERIFY(settingsBytes().contains("Player_EndLine=23"));
        if (fault == QLatin1String("disk full"))
            QVERIFY(privatemounts::unmount(folder));
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(FileFaultsTest)
#include "tst_filefaults.moc"
