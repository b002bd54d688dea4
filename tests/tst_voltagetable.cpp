// The voltage table and its function filler: the rows each fill writes and
// their texts, fields that are no numbers, row numbers outside the table, the
// player's marks that a fill removes, and the table across a restart.

#include "core/sequences/fileio.h"
#include "core/sequences/sequencefile.h"
#include "core/sequences/tablefill.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/family.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/waitingfifo.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>

namespace {

// Row numbers here count from 1, as in the start and end fields and the expected lists, while the
// model counts from 0. The cell must hold an item: item() returns null for an empty cell, and this
// would dereference it.
QString cellText(const hmi &window, int rowNumber)
{
    return window.voltageModel->item(rowNumber - 1, 0)->text();
}

// Puts a new item into rows 1 to 100. setItem() deletes the item it replaces, so item pointers
// taken earlier are invalid afterwards.
void fillTable(hmi &window, const QString &text)
{
    for (int row = 0; row < 100; ++row)
        window.voltageModel->setItem(row, 0, new QStandardItem(text));
}

// "row=text" for every row that no longer holds the marker.
QStringList changedRows(const hmi &window, const QString &marker)
{
    // A row rewritten with the marker's own text goes unnoticed, so the marker must be a text that
    // the action under test does not write. The result is in ascending row order, and expected
    // lists have to follow that order.
    QStringList changed;
    for (int row = 1; row <= 100; ++row) {
        if (cellText(window, row) != marker)
            changed << QStringLiteral("%1=%2").arg(row).arg(cellText(window, row));
    }
    return changed;
}

// Index 0 holds the text of row 1. The list serves both as the input of sequenceFileText() and as
// a snapshot to compare a later table with.
QStringList tableTexts(const hmi &window)
{
    QStringList texts;
    for (int row = 1; row <= 100; ++row)
        texts << cellText(window, row);
    return texts;
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with a
// text that is not empty fails in both cases.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds expected values in the format of changedRows(): rows(5, {"3.3", "3.3"}) gives "5=3.3" and
// "6=3.3".
QStringList rows(int first, const QStringList &texts)
{
    QStringList list;
    for (int i = 0; i < texts.size(); ++i)
        list << QStringLiteral("%1=%2").arg(first + i).arg(texts.at(i));
    return list;
}

} // namespace

// Each test builds its own window and so its own model, but the settings file and the SupplyData
// folder below the current directory are on disk and outlive a window. Tests that depend on their
// state remove or prepare them first.
class VoltageTableTest : public teststand::Case
{
    Q_OBJECT

private slots:

    // The fields are strings because they go into the line edits as a user would type them. Values
    // are streamed in the order of the columns: button, minimum, maximum, start, end, written.
    void fills_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The rows that differ from the marker after the click; an empty list means that the fill
        // must not write at all.
        QTest::addColumn<QStringList>("written");

        QStringList allZero;
        for (int row = 1; row <= 100; ++row)
            allZero << QStringLiteral("%1=0").arg(row);
        // Start 50 above end 10 would make a ramp write nothing, so 100 rows of "0" show that this
        // button looks at neither the range nor the voltages.
        QTest::newRow("clear ignores the fields") << "Button_FillClearAll"
                                                  << "5"
                                                  << "9"
                                                  << "50"
                                                  << "10" << allZero;
        // The text passes through a number on its way to the table: "3.30" arrives as "3.3". The
        // unused maximum is 9, so mixed-up fields would show.
        QTest::newRow("min 3.30 rows 5..7") << "Button_FillSetMin"
                                            << "3.30"
                                            << "9"
                                            << "5"
                                            << "7" << rows(5, {"3.3", "3.3", "3.3"});
        QTest::newRow("max 12.35 rows 1..2") << "Button_FillSetMax"
                                             << "0"
                                             << "12.35"
                                             << "1"
                                             << "2" << rows(1, {"12.35", "12.35"});
        // Both end rows belong to the ramp: 11 rows make 10 steps of 1, and row 11 reaches the
        // maximum exactly.
        QTest::newRow("up 0..10 rows 1..11")
            << "Button_FillUpRamp"
            << "0"
            << "10"
            << "1"
            << "11" << rows(1, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        // Three steps of 1/3 give 0.333... and 0.666..., which this ramp rounds to two decimals.
        QTest::newRow("up 0..1 rows 1..4") << "Button_FillUpRamp"
                                           << "0"
                                           << "1"
                                           << "1"
                                           << "4" << rows(1, {"0", "0.33", "0.67", "1"});
        // The same input as the row above, through Button_FillSin: despite its name the values
        // rise linearly, and they keep six digits instead of two decimals.
        QTest::newRow("linear 0..1 rows 1..4") << "Button_FillSin"
                                               << "0"
                                               << "1"
                                               << "1"
                                               << "4" << rows(1, {"0", "0.333333", "0.666667", "1"});
        // The down ramp starts at the maximum: 1, then 1 - 1/3 = 0.67, then 0.33, then 0.
        QTest::newRow("down 0..1 rows 1..4") << "Button_FillDownRamp"
                                             << "0"
                                             << "1"
                                             << "1"
                                             << "4" << rows(1, {"1", "0.67", "0.33", "0"});
        // A reversed range is neither swapped nor filled.
        QTest::newRow("start above end") << "Button_FillUpRamp"
                                         << "0"
                                         << "1"
                                         << "10"
                                         << "5" << QStringList();
        // With start equal to end there are no steps, so a step width of (maximum - minimum) /
        // (end - start) would divide by zero. The single row gets the value the ramp starts with,
        // here the minimum.
        QTest::newRow("one row up") << "Button_FillUpRamp"
                                    << "2"
                                    << "9"
                                    << "7"
                                    << "7" << rows(7, {"2"});
        // For the down ramp the starting value is the maximum, hence 9 and not 2.
        QTest::newRow("one row down") << "Button_FillDownRamp"
                                      << "2"
                                      << "9"
                                      << "7"
                                      << "7" << rows(7, {"9"});
        QTest::newRow("one row linear") << "Button_FillSin"
                                        << "2"
                                        << "9"
                                        << "7"
                                        << "7" << rows(7, {"2"});
        // The two voltages are not sorted: from 10 to 0 over two steps is -5 per row, so the "up"
        // ramp falls here.
        QTest::newRow("minimum above maximum, up") << "Button_FillUpRamp"
                                                   << "10"
                                                   << "0"
                                                   << "1"
                                                   << "3" << rows(1, {"10", "5", "0"});
        // The down ramp still begins at the maximum field, 0, and ends at the minimum field, 10.
        QTest::newRow("minimum above maximum, down") << "Button_FillDownRamp"
                                                     << "10"
                                                     << "0"
                                                     << "1"
                                                     << "3" << rows(1, {"0", "5", "10"});
        // The fill itself does not limit values to what a supply can deliver; a negative voltage
        // reaches the table as typed.
        QTest::newRow("negative minimum") << "Button_FillSetMin"
                                          << "-2"
                                          << "0"
                                          << "1"
                                          << "1" << rows(1, {"-2"});

        // Fields that are no numbers read as 0.
        QTest::newRow("letters and comma") << "Button_FillUpRamp"
                                           << "abc"
                                           << "12,5"
                                           << "1"
                                           << "3" << rows(1, {"0", "0", "0"});
        QTest::newRow("nan") << "Button_FillSetMin"
                             << "nan"
                             << "0"
                             << "1"
                             << "1" << rows(1, {"0"});
        QTest::newRow("inf") << "Button_FillSetMax"
                             << "0"
                             << "inf"
                             << "1"
                             << "1" << rows(1, {"0"});
        // Still finite, as a double reaches about 1.8e308, so it is kept and written in exponent
        // form.
        QTest::newRow("1e308") << "Button_FillSetMin"
                               << "1e308"
                               << "0"
                               << "1"
                               << "1" << rows(1, {"1e+308"});
        // Adding the two ends would overflow to infinity. Their difference is 0, and both rows
        // must keep the value.
        QTest::newRow("1e308 ramp") << "Button_FillUpRamp"
                                    << "1e308"
                                    << "1e308"
                                    << "1"
                                    << "2" << rows(1, {"1e+308", "1e+308"});
        QTest::newRow("-inf") << "Button_FillSetMin"
                              << "-inf"
                              << "0"
                              << "1"
                              << "1" << rows(1, {"0"});
        // A double keeps the sign of a negative zero and would print it; the table must show a
        // plain "0".
        QTest::newRow("-0") << "Button_FillSetMin"
                            << "-0"
                            << "0"
                            << "1"
                            << "1" << rows(1, {"0"});
        // One half and an Arabic-Indic three are numeric characters in Unicode, yet both fields
        // count as 0.
        QTest::newRow("non-ASCII") << "Button_FillUpRamp" << QStringLiteral("\u00bd") << QStringLiteral("\u0663") << "1"
                                   << "2" << rows(1, {"0", "0"});
        QTest::newRow("empty") << "Button_FillSetMax"
                               << ""
                               << ""
                               << "1"
                               << "1" << rows(1, {"0"});
        // 5000 digits exceed the range of a double, so this field is treated like the infinite
        // ones.
        QTest::newRow("very long") << "Button_FillSetMin" << QString(5000, '7') << "0"
                                   << "1"
                                   << "1" << rows(1, {"0"});

        // Row numbers outside the table: only rows 1..100 are written.
        QTest::newRow("start 0 starts at row 1") << "Button_FillSetMin"
                                                 << "4"
                                                 << "0"
                                                 << "0"
                                                 << "2" << rows(1, {"4", "4"});
        // "x" reads as 0, and start 0 is moved up to row 1, which leaves the one row 1..1.
        QTest::newRow("start not a number") << "Button_FillSetMin"
                                            << "4"
                                            << "0"
                                            << "x"
                                            << "1" << rows(1, {"4"});
        // The ramp is laid over the rows left after the range is cut to 1..3, so row 1 gets the
        // minimum. Counted from row -5 it would already stand at 2 * 6 / 8 = 1.5.
        QTest::newRow("negative start") << "Button_FillUpRamp"
                                        << "0"
                                        << "2"
                                        << "-5"
                                        << "3" << rows(1, {"0", "1", "2"});
        // The end is cut to 100 before the step is worked out: 2 V over two steps is 1 per row,
        // and the maximum is reached in row 100.
        QTest::newRow("end 150 ends at row 100") << "Button_FillUpRamp"
                                                 << "0"
                                                 << "2"
                                                 << "98"
                                                 << "150" << rows(98, {"0", "1", "2"});
        // A start beyond the table is not pulled back to row 100; otherwise that row would be
        // written.
        QTest::newRow("whole range outside") << "Button_FillSetMin"
                                             << "4"
                                             << "0"
                                             << "150"
                                             << "200" << QStringList();
        // An end below the table is not raised to row 1 either, unlike a start of 0.
        QTest::newRow("end 0") << "Button_FillSetMin"
                               << "4"
                               << "0"
                               << "1"
                               << "0" << QStringList();
        // An end too large for an int is not cut to 100 as 150 is: row 100, the start, stays
        // untouched.
        QTest::newRow("end 1e308") << "Button_FillSetMin"
                                   << "4"
                                   << "0"
                                   << "100"
                                   << "1e308" << QStringList();
    }

    void fills()
    {
        QFETCH(QString, button);
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, written);
        hmi window;
        // No fill writes this word, so each rewritten row shows up in changedRows().
        const QString marker = QStringLiteral("untouched");
        fillTable(window, marker);
        window.ui.lineFuncMinVolt->setText(minimum);
        window.ui.lineFuncMaxVolt->setText(maximum);
        window.ui.lineFuncStart->setText(start);
        window.ui.lineFuncEnd->setText(end);

        // The button is looked up by its object name from the data row; a name without a match
        // would give a null pointer here.
        window.findChild<QPushButton *>(button)->click();
        QCOMPARE(changedRows(window, marker), written);
        // The fill has to replace cells in place: appended rows or a second column would break the
        // 100 by 1 table that the row numbers rely on.
        QCOMPARE(window.voltageModel->rowCount(), 100);
        QCOMPARE(window.voltageModel->columnCount(), 1);
        // This test makes no connection, and a fill must leave this false.
        QVERIFY(!window.screenUpdateAllowed());
    }

    // A rewritten row loses the player's mark; the others keep theirs.
    void fillRemovesMarks()
    {
        hmi window;
        // These are model rows, so table rows 3 and 4 get the mark. The fill below covers table
        // rows 1..3: the first marked row is the last one rewritten, the second lies just behind
        // the range.
        for (int row : {2, 3}) {
            window.voltageModel->item(row, 0)->setBackground(QBrush(Qt::darkBlue));
            window.voltageModel->item(row, 0)->setForeground(QBrush(Qt::white));
        }
        window.ui.lineFuncMinVolt->setText(QStringLiteral("1"));
        window.ui.lineFuncStart->setText(QStringLiteral("1"));
        window.ui.lineFuncEnd->setText(QStringLiteral("3"));
        window.ui.Button_FillSetMin->click();
        // Fetched after the click, since a fill that replaces the items would have deleted any
        // pointer taken before.
        const QStandardItem *rewritten = window.voltageModel->item(2, 0);
        // An invalid variant means that no brush is set at all, so the view draws the row in its
        // default colours; a brush reset to white would fail here.
        QVERIFY(!rewritten->data(Qt::BackgroundRole).isValid());
        QVERIFY(!rewritten->data(Qt::ForegroundRole).isValid());
        QCOMPARE(window.voltageModel->item(3, 0)->background().color(), QColor(Qt::darkBlue));
    }

    // What a fill or the user wrote is there again at the next start.
    void tableSurvivesRestart()
    {
        const QString settings
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/TamrelsDaten/Korad.conf";
        // Values left by an earlier run would otherwise load into the first window, and row 5
        // below would no longer show the table's initial "0".
        QFile::remove(settings);
        {
            // The inner block destroys this window before the next one is built, so the second can
            // get the values from storage alone.
            hmi window;
            window.ui.lineFuncMinVolt->setText(QStringLiteral("0"));
            window.ui.lineFuncMaxVolt->setText(QStringLiteral("1"));
            window.ui.lineFuncStart->setText(QStringLiteral("1"));
            window.ui.lineFuncEnd->setText(QStringLiteral("4"));
            window.ui.Button_FillSin->click();
            // As the view's editor writes what the user typed.
            window.voltageModel->setData(window.voltageModel->index(99, 0), QStringLiteral("7.5"));
        }
        hmi window;
        QCOMPARE(cellText(window, 1), QStringLiteral("0"));
        QCOMPARE(cellText(window, 2), QStringLiteral("0.333333"));
        QCOMPARE(cellText(window, 3), QStringLiteral("0.666667"));
        QCOMPARE(cellText(window, 4), QStringLiteral("1"));
        // Row 5 lies just behind the filled range 1..4 and comes back with its initial text.
        QCOMPARE(cellText(window, 5), QStringLiteral("0"));
        QCOMPARE(cellText(window, 100), QStringLiteral("7.5"));
        // The fields of the function filler are stored along with the table.
        QCOMPARE(window.ui.lineFuncEnd->text(), QStringLiteral("4"));
        QFile::remove(settings);
    }

    // SaveData writes the table to the file the user picks; ReadData reads
    // it back. The dialogs open in SupplyData and offer sequence files.
    void sequenceFileRoundTrip()
    {
        hmi window;
        window.ui.lineFuncMinVolt->setText(QStringLiteral("1"));
        window.ui.lineFuncMaxVolt->setText(QStringLiteral("24"));
        window.ui.lineFuncStart->setText(QStringLiteral("1"));
        window.ui.lineFuncEnd->setText(QStringLiteral("100"));
        // 99 steps from 1 to 24 are about 0.23 each, so neighbouring rows differ and a lost or
        // shifted row would show. The top value stays below the 30 V up to which a window without
        // a connection reads values back.
        window.ui.Button_FillSin->click();
        const QStringList saved = tableTexts(window);
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("SupplyData/ramp.csv"));
        {
            // The answerer has to exist before the click that opens the dialog. Its block ends
            // before the second answerer starts, so each one counts its own dialog.
            FileDialogAnswerer answerer(path);
            window.ui.Button_VoltSaver->click();
            QCOMPARE(answerer.dialogs.size(), 1);
            QCOMPARE(answerer.dialogs.first().title, QStringLiteral("SaveData"));
            QCOMPARE(answerer.dialogs.first().mode, QFileDialog::AcceptSave);
            QCOMPARE(answerer.dialogs.first().folder, QDir::current().absoluteFilePath(QStringLiteral("SupplyData")));
            QVERIFY(answerer.dialogs.first().filters.join(' ').contains(QLatin1String("*.csv")));
        }
        // Compares raw bytes, so a changed line ending or a missing last line would also be
        // noticed.
        QCOMPARE(fileBytes(path), sequenceFileText(saved));

        // Without clearing, the final comparison would pass even if the read did nothing.
        window.ui.Button_FillClearAll->click();
        FileDialogAnswerer answerer(path);
        BoxAnswerer boxes;
        window.ui.Button_VoltReader->click();
        QCOMPARE(answerer.dialogs.size(), 1);
        QCOMPARE(answerer.dialogs.first().title, QStringLiteral("ReadData"));
        QCOMPARE(answerer.dialogs.first().mode, QFileDialog::AcceptOpen);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(tableTexts(window), saved);
    }

    // A name without its ending gets ".csv"; a cancelled dialog does nothing.
    void sequenceFileNames()
    {
        // With the folder gone, the save has to cope with its absence, and the file list at the
        // end holds what this test wrote.
        QDir(QStringLiteral("SupplyData")).removeRecursively();
        hmi window;
        {
            FileDialogAnswerer answerer(QDir::current().absoluteFilePath(QStringLiteral("SupplyData/plain")));
            window.ui.Button_VoltSaver->click();
        }
        QVERIFY(QFile::exists(QStringLiteral("SupplyData/plain.csv")));
        fillTable(window, QStringLiteral("7"));
        // The empty path stands for a cancelled dialog. Braces are needed: with parentheses the
        // line would declare a function.
        FileDialogAnswerer cancel{QString()};
        BoxAnswerer boxes;
        window.ui.Button_VoltReader->click();
        window.ui.Button_VoltSaver->click();
        // Shows that both buttons did open a dialog, so the unchanged table and folder below
        // result from cancelling.
        QCOMPARE(cancel.dialogs.size(), 2);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(changedRows(window, QStringLiteral("7")), QStringList());
        QCOMPARE(QDir(QStringLiteral("SupplyData")).entryList(QDir::Files), QStringList{"plain.csv"});
    }

    // A shorter file sets its rows and clears the others, each up to the
    // connected unit's rating (the classic 30 V without a connection); a file
    // that is not a sequence file, or far larger than one, says so and leaves
    // the table alone.
    void sequenceFileRead_data()
    {
        // An empty model means a window without a connection; otherwise the bench emulates the
        // named unit and connects to it.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("boxes");
        // Rows 4..100 for files that set three rows at most. Each case puts its own rows 1..3 in
        // front, which keeps the ascending order of changedRows().
        QStringList cleared;
        for (int row = 4; row <= 100; ++row)
            cleared << QStringLiteral("%1=0").arg(row);
        // Values around the 60 V limit: 60 itself is accepted and 60.01 becomes 0 rather than 60.
        // On a 30 V unit all three are too high and become 0.
        const QByteArray highRows = "Zeile,Spannung/V\n1,45.5\n2,60\n3,60.01\n";
        // 31 is above the 30 V that hold without a connection and "abc" is no number; each clears
        // its own row while the rest of the file still counts.
        QTest::newRow("three rows") << "" << QByteArray("Zeile,Spannung/V\n1,5\n2,31\n3,abc\n")
                                    << QStringList{"1=5", "2=0", "3=0"} + cleared << QStringList();
        QTest::newRow("60 V unit") << "KD6005P" << highRows << QStringList{"1=45.5", "2=60", "3=0"} + cleared
                                   << QStringList();
        QTest::newRow("30 V unit") << "KA3005P" << highRows << QStringList{"1=0", "2=0", "3=0"} + cleared
                                   << QStringList();
        // The layout matches but the heading is that of another kind of file, so the whole file is
        // refused.
        QTest::newRow("a measurement") << "" << QByteArray("Messung,Strom/A\n1,0.5\n") << QStringList()
                                       << QStringList{"Can not read file!"};
        QTest::newRow("empty") << "" << QByteArray() << QStringList() << QStringList{"Can not read file!"};
        // A row number outside the table refuses the whole file; it is not skipped like a bad
        // voltage.
        QTest::newRow("row 101") << "" << QByteArray("Zeile,Spannung/V\n101,5\n") << QStringList()
                                 << QStringList{"Can not read file!"};

        // A sequence file in every other respect, its one value padded with
        // blanks up to the size.
        const auto padded = [](int size) {
            QByteArray text = "Zeile,Spannung/V\n1,";
            // The 2 leaves room for "5\n". For 65536 bytes the text so far has 19, so 65515 blanks
            // follow: 19 + 65515 + 2 = 65536.
            text += QByteArray(size - text.size() - 2, ' ') + "5\n";
            return text;
        };
        // Exactly 65536 bytes are still read, and the blanks before the 5 do not spoil the number;
        // the next case, one byte longer, is refused.
        QTest::newRow("64 KiB") << "" << padded(64 * 1024) << QStringList{"1=5", "2=0", "3=0"} + cleared
                                << QStringList();
        QTest::newRow("64 KiB and a byte")
            << "" << padded(64 * 1024 + 1) << QStringList() << QStringList{"Can not read file!"};
    }

    void sequenceFileRead()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, boxes);
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("SupplyData/in.csv"));
        QVERIFY(writeWholeFile(path, text));
        WindowBench bench(model.isEmpty() ? EmulatedSupply::fastOptions() : family::optionsFor(model));
        hmi &window = *bench.window;
        if (!model.isEmpty())
            QVERIFY(bench.connect());
        // Filled after connecting, right before the read. "7" occurs in none of the expected
        // results, so both set and cleared rows differ from it.
        fillTable(window, QStringLiteral("7"));
        FileDialogAnswerer answerer(path);
        BoxAnswerer answered;
        window.ui.Button_VoltReader->click();
        // Compares the message boxes in full: a file that is read must raise none, a refused one
        // exactly one.
        QCOMPARE(answered.texts(), boxes);
        QCOMPARE(changedRows(window, QStringLiteral("7")), changed);
    }

    // ReadData reads regular files only: a named pipe, whose writer would
    // hold it, says "Can not read file!" at once and leaves the table alone.
    void sequenceFileFromAPipe()
    {
        hmi window;
        fillTable(window, QStringLiteral("7"));
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("SupplyData/pipe.csv"));
        // The folder must exist before the pipe can be created in it.
        QDir().mkpath(QStringLiteral("SupplyData"));
        // The pipe offers a valid sequence, so a refusal cannot come from its content; if it were
        // read, row 1 would turn into 5.
        WaitingFifo fifo(path, "Zeile,Spannung/V\n1,5\n");
        QVERIFY(fifo.made());
        FileDialogAnswerer answerer(path);
        BoxAnswerer boxes;
        window.ui.Button_VoltReader->click();
        // The dialog did hand over the pipe's path, so the message box belongs to the read.
        QCOMPARE(answerer.dialogs.size(), 1);
        QCOMPARE(boxes.texts(), QStringList{"Can not read file!"});
        QCOMPARE(changedRows(window, QStringLiteral("7")), QStringList());
    }

    // A file that cannot be written says so, and nothing is left behind.
    void sequenceFileCannotBeSaved()
    {
        QDir().mkpath(QStringLiteral("locked"));
        // The read-only mount makes the write fail although the folder exists, so this is not the
        // missing-folder case of sequenceFileNames().
        QVERIFY(privatemounts::bindReadOnly(QStringLiteral("locked")));
        hmi window;
        FileDialogAnswerer answerer(QDir::current().absoluteFilePath(QStringLiteral("locked/seq.csv")));
        BoxAnswerer boxes;
        window.ui.Button_VoltSaver->click();
        QCOMPARE(boxes.texts(), QStringList{"Can not save file!"});
        // Unmounted before the listing, so the check looks at the folder itself.
        QVERIFY(privatemounts::unmount(QStringLiteral("locked")));
        // Hidden files are listed too, so a leftover temporary file whose name starts with a dot
        // would be found.
        QVERIFY(QDir(QStringLiteral("locked")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the class; without it the meta-object code would be missing at link time.
VOLTIQON_SUPPLY_TEST_MAIN(VoltageTableTest)
#include "tst_voltagetable.moc"
