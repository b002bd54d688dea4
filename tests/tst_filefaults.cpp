// Files that cannot be written: a data folder that cannot be created, and a
// settings folder that cannot be written. Nothing saved before is lost, a
// failed measurement save says so, and the program goes on.

#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>

namespace {

QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/TamrelsDaten";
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

    // Settings that cannot be written leave the saved ones as they were.
    void settingsFolderReadOnly()
    {
        QDir(settingsFolder()).removeRecursively();
        {
            hmi window;
            window.ui.line_PlayStop->setText(QStringLiteral("42"));
            window.voltageModel->setItem(7, 0, new QStandardItem(QStringLiteral("12.5")));
        }
        const QByteArray saved = settingsBytes();
        QVERIFY(saved.contains("Player_EndLine=42"));
        QVERIFY(saved.contains("ArrayValue_7=12.5"));

        QVERIFY(privatemounts::bindReadOnly(settingsFolder()));
        {
            hmi window;
            QCOMPARE(window.ui.line_PlayStop->text(), QStringLiteral("42"));
            window.ui.line_PlayStop->setText(QStringLiteral("17"));
            window.voltageModel->setItem(7, 0, new QStandardItem(QStringLiteral("3")));
            window.ui.Button_Quit->click(); // saves; the quit request has no loop to end here
        }
        // The next start reads the file as it was. (Within this process Qt
        // keeps the values it could not write in its settings cache.)
        QCOMPARE(settingsBytes(), saved);
        QVERIFY(privatemounts::unmount(settingsFolder()));
        QCOMPARE(settingsBytes(), saved);
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(FileFaultsTest)
#include "tst_filefaults.moc"
