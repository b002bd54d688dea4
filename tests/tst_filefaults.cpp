// Files that cannot be written: a data folder that cannot be created, and
// settings that cannot be written. Nothing saved before is lost, a failed
// measurement save says so and the program goes on, and settings that Quit
// cannot write are said, tried again or let go as the user chooses.

#include "core/process/endsignals.h"
#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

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

// A file where the settings' folder should be: the settings cannot be
// written, for root as well, and nothing needs a mount.
void blockSettingsFolder()
{
    QDir(settingsFolder()).removeRecursively();
    QFile blocker(settingsFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}

void unblockSettingsFolder()
{
    QFile::remove(settingsFolder());
}

// What the process writes to standard error while it lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        if (file.open()) {
            saved = ::dup(STDERR_FILENO);
            ::dup2(file.handle(), STDERR_FILENO);
        }
    }
    ~StandardErrorCapture() { restore(); }
    QByteArray text()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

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

    // Quit ends a play, a recording and a log as their own Stop does before
    // it asks about the settings: nothing reaches the supply while the box
    // waits, and a play's end sets 0 V as its Stop does.
    void quitEndsTheRunsBeforeItAsks_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("play") << "play";
        QTest::newRow("recording") << "recording";
        QTest::newRow("log") << "log";
    }

    void quitEndsTheRunsBeforeItAsks()
    {
        QFETCH(QString, run);
        {
            WindowBench bench;
            hmi &w = *bench.window;
            QVERIFY(bench.connect());
            blockSettingsFolder();
            bench.supply.driveLoad(5.0, 1.0);
            if (run == QLatin1String("play")) {
                for (int row = 0; row < 100; ++row)
                    w.voltageModel->item(row, 0)->setText(QStringLiteral("7"));
                w.ui.line_PlayStart->setText(QStringLiteral("1"));
                w.ui.line_PlayStop->setText(QStringLiteral("100"));
                w.ui.comboBox_PlayTime->setCurrentIndex(0);
                w.ui.Button_VoltPlayRun->click();
            } else if (run == QLatin1String("recording")) {
                w.ui.comboBox_currenttime->setCurrentIndex(0);
                w.ui.Button_Draw->click();
            } else {
                w.ui.comboBox_LogPeriod->setCurrentIndex(1); // "100ms"
                w.ui.Button_LogStart->click();
            }
            QTest::qWait(350);
            QVERIFY(!bench.supply.commands().isEmpty());
            // While the box is up: what the supply received by then, and
            // whether anything came after it.
            int heardWhileAsking = -1;
            QTimer::singleShot(300, [&] { heardWhileAsking = bench.supply.commands().size(); });
            BoxAnswerer boxes(900, [&] {
                return !w.playTimer->isActive() && !w.currentTimer->isActive() && !w.logRun
                    && bench.supply.commands().size() == heardWhileAsking;
            });
            boxes.answers = QStringList{"Quit anyway"};
            QCOMPARE(quitInTheLoop(w), 0);
            QCOMPARE(boxes.texts(), QStringList{"Can not save settings!"});
            QVERIFY2(boxes.boxes.first().probe, qPrintable(bench.supply.commands().join(' ').right(300)));
            if (run == QLatin1String("play")) {
                const QStringList sets = bench.supply.commands().filter(QStringLiteral("VSET1:"));
                QCOMPARE(sets.last(), QStringLiteral("VSET1:00.00"));
            }
        }
        unblockSettingsFolder();
    }

    // A termination signal while the settings cannot be written ends the
    // program and says why on standard error: no box waits for an answer
    // nobody can give, also when Quit's box is up as the signal comes.
    void aSignalEndsTheProgramWhenSettingsCannotBeWritten_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("underQuitsBox");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGTERM under Quit's box") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP under Quit's box") << int(SIGHUP) << true;
    }

    void aSignalEndsTheProgramWhenSettingsCannotBeWritten()
    {
        QFETCH(int, signal);
        QFETCH(bool, underQuitsBox);
        blockSettingsFolder();
        {
            hmi window;
            EndSignals endSignals({SIGTERM, SIGHUP});
            QVERIFY(endSignals.isCatching());
            QObject::connect(&endSignals, &EndSignals::arrived, &window, [&window] { window.endOnSignal(); });
            // A box left unanswered for longer than the signal takes to come.
            BoxAnswerer boxes(underQuitsBox ? 60000 : 0);
            StandardErrorCapture standardError;
            QElapsedTimer took;
            took.start();
            if (underQuitsBox)
                QTimer::singleShot(0, [&window] { window.ui.Button_Quit->click(); });
            QString openAtTheSignal;
            QTimer::singleShot(200, [signal, &openAtTheSignal] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    openAtTheSignal = box->text();
                ::kill(::getpid(), signal);
            });
            QCOMPARE(QApplication::exec(), 0);
            const QByteArray said = standardError.text();
            QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
            QCOMPARE(openAtTheSignal, underQuitsBox ? QStringLiteral("Can not save settings!") : QString());
            // No box was raised after the signal, nor before it but Quit's.
            QVERIFY(boxes.texts().isEmpty());
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY2(said.contains("voltiqon: Can not save settings! " + QFile::encodeName(settingsFolder())),
                     said.constData());
        }
        unblockSettingsFolder();
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(FileFaultsTest)
#include "tst_filefaults.moc"
