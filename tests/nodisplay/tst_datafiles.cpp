// The data files, without a window: the measurement folder and its files
// written whole or not at all, and the sequence files of the voltage table.

#include "core/sequences/fileio.h"
#include "core/sequences/sequencefile.h"
#include "support/datafolder.h"
#include "support/emulatedsupply.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/waitingfifo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

const QString dataFolder = datafolder::path();
using datafolder::fileBytes;
const auto dataFiles = datafolder::files;

QStringList zeros(int count)
{
    return QStringList(QVector<QString>(count, QStringLiteral("0")).toList());
}

} // namespace

class DataFilesTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init() { datafolder::empty(); }

    void dataFolderAtStart()
    {
        QDir(dataFolder).removeRecursively();
        FileIO fresh;
        QVERIFY(QDir(dataFolder).exists());
        QFile kept(dataFolder + "/kept.txt");
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("x");
        kept.close();
        FileIO again;
        QCOMPARE(fileBytes("kept.txt"), QByteArray("x"));
    }

    void fileWrites()
    {
        FileIO files;
        QVERIFY(files.WriteNewFile("a.csv", QByteArray(1000, 'x')));
        QVERIFY(files.WriteNewFile("a.csv", "short\n"));
        QCOMPARE(fileBytes("a.csv"), QByteArray("short\n"));
        QVERIFY(files.FileExists("a.csv"));
        QVERIFY(!files.FileExists("b.csv"));

        // A folder removed after the start is made again.
        QDir(dataFolder).removeRecursively();
        QVERIFY(files.WriteNewFile("c.csv", "c\n"));
        QCOMPARE(fileBytes("c.csv"), QByteArray("c\n"));
    }

    // A file that cannot be put in place is no success, even when every byte
    // was written: here the old file is pinned, so only the final rename
    // fails. The old file stays as it was, and no copy is left behind.
    void failedCommitIsNoSuccess()
    {
        FileIO files;
        QVERIFY(files.WriteNewFile("pinned.csv", "old\n"));
        QVERIFY(privatemounts::pinInPlace(dataFolder + "/pinned.csv"));
        QVERIFY(!files.WriteNewFile("pinned.csv", "Messung,Strom/A\n1,0.5\n"));
        QCOMPARE(fileBytes("pinned.csv"), QByteArray("old\n"));
        QCOMPARE(dataFiles(), QStringList{"pinned.csv"});
        QVERIFY(privatemounts::unmount(dataFolder + "/pinned.csv"));
    }

    // What SaveData writes: the header, then every row, LF line ends; a cell
    // that is no number is written as 0.
    void sequenceText()
    {
        QStringList cells = zeros(100);
        cells[0] = QStringLiteral("12.5");
        cells[1] = QStringLiteral(" 1e-05 ");
        cells[2] = QStringLiteral("abc");
        cells[3] = QStringLiteral("5\n101,7");
        const QByteArray text = sequenceFileText(cells);
        QVERIFY(text.startsWith("Zeile,Spannung/V\n1,12.5\n2,1e-05\n3,0\n4,0\n5,0\n"));
        QVERIFY(text.endsWith("\n100,0\n"));
        QCOMPARE(text.count('\n'), 101);
        QVERIFY(!text.contains('\r'));
    }

    // Save, then read: the same table.
    void sequenceRoundTrip()
    {
        QStringList cells;
        for (int row = 1; row <= 100; ++row)
            cells << QString::number(row * 0.3, 'g', 6);
        QStringList read = zeros(3);
        int last = 0;
        QVERIFY(readSequenceFile(sequenceFileText(cells), &read, 30.0, &last));
        QCOMPARE(read, cells);
        QCOMPARE(last, 100);
    }

    // What ReadData takes: the rows a file names, the others 0; a value that
    // is no number in 0..30 reads as 0.
    void sequenceRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<int>("last");
        const QByteArray header = "Zeile,Spannung/V\n";
        QTest::newRow("two rows") << header + "1,5\n2,6.25\n" << QStringList{"5", "6.25", "0"} << 2;
        QTest::newRow("header only") << header << QStringList{"0", "0", "0"} << 0;
        QTest::newRow("rows out of order") << header + "3,3\n1,1\n" << QStringList{"1", "0", "3"} << 3;
        QTest::newRow("CR LF") << QByteArray("Zeile,Spannung/V\r\n1,7\r\n") << QStringList{"7", "0", "0"} << 1;
        QTest::newRow("no last line end") << header + "1,7" << QStringList{"7", "0", "0"} << 1;
        QTest::newRow("above 30") << header + "1,31\n2,30\n" << QStringList{"0", "30", "0"} << 2;
        QTest::newRow("below 0") << header + "1,-1\n2,-0\n" << QStringList{"0", "0", "0"} << 2;
        QTest::newRow("not numbers") << header + "1,abc\n2,nan\n3,inf\n" << QStringList{"0", "0", "0"} << 3;
        QTest::newRow("empty value") << header + "1,\n" << QStringList{"0", "0", "0"} << 1;
    }

    void sequenceRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, first);
        QFETCH(int, last);
        QStringList cells = zeros(100);
        int lastRow = -1;
        QVERIFY(readSequenceFile(text, &cells, 30.0, &lastRow));
        QCOMPARE(cells.size(), 100);
        QCOMPARE(cells.mid(0, 3), first);
        QCOMPARE(cells.mid(3), zeros(97));
        QCOMPARE(lastRow, last);
    }

    // Anything else is no sequence file, and the table stays as it was.
    void notASequenceFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray header = "Zeile,Spannung/V\n";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a measurement") << QByteArray("Messung,Strom/A\n1,0.5\n");
        QTest::newRow("no header") << QByteArray("1,5\n2,6\n");
        QTest::newRow("row 0") << header + "0,5\n";
        QTest::newRow("row 101") << header + "101,5\n";
        QTest::newRow("row not a number") << header + "x,5\n";
        QTest::newRow("decimal comma") << header + "1,12,5\n";
        QTest::newRow("other separator") << header + "1;5\n";
        QTest::newRow("blank line") << header + "1,5\n\n2,6\n";
        QByteArray long101 = header;
        for (int row = 1; row <= 101; ++row)
            long101 += QByteArray::number(row % 100 + 1) + ",1\n";
        QTest::newRow("101 rows") << long101;
        QTest::newRow("binary") << QByteArray("\x00\xff\x10garbage", 10);
    }

    void notASequenceFile()
    {
        QFETCH(QByteArray, text);
        QStringList cells = {QStringLiteral("kept")};
        QVERIFY(!readSequenceFile(text, &cells));
        QCOMPARE(cells, QStringList{"kept"});
    }

    // A file that cannot be written leaves nothing behind and says so.
    // The window reads regular files only: a named pipe whose writer waits,
    // a folder or a device is refused at once, never waited on. The tool's
    // play reads a pipe on purpose.
    void sequenceFromRegularFilesOnly()
    {
        const QByteArray text = "Zeile,Spannung/V\n1,5\n";
        const QString regular = dataFolder + QStringLiteral("/regular.csv");
        const QString pipe = dataFolder + QStringLiteral("/pipe.csv");
        QVERIFY(writeWholeFile(regular, text));
        QStringList cells;
        QVERIFY(readSequenceFileAt(regular, &cells));
        QCOMPARE(cells.first(), QStringLiteral("5"));
        cells.clear();
        QElapsedTimer clock;
        clock.start();
        {
            WaitingFifo fifo(pipe, text);
            QVERIFY(fifo.made());
            QVERIFY(!readSequenceFileAt(pipe, &cells));
        }
        QVERIFY(!readSequenceFileAt(dataFolder, &cells));
        QVERIFY(!readSequenceFileAt(QStringLiteral("/dev/zero"), &cells));
        QVERIFY(cells.isEmpty());
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

        WaitingFifo fifo(pipe, text);
        QByteArray played;
        QVERIFY(readSequenceText(pipe, &played));
        QCOMPARE(played, text);
    }

    void sequenceWriteFails()
    {
        QVERIFY(writeWholeFile(dataFolder + "/seq.csv", "x\n"));
        QVERIFY(privatemounts::bindReadOnly(dataFolder));
        QVERIFY(!writeWholeFile(dataFolder + "/seq.csv", "y\n"));
        QVERIFY(!writeWholeFile(dataFolder + "/other.csv", "y\n"));
        QVERIFY(privatemounts::unmount(dataFolder));
        QCOMPARE(dataFiles(), QStringList{"seq.csv"});
        QCOMPARE(fileBytes("seq.csv"), QByteArray("x\n"));
        QVERIFY(!writeWholeFile(QStringLiteral("no/such/folder/seq.csv"), "y\n"));
    }
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(DataFilesTest)
#include "tst_datafiles.moc"
