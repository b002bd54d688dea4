// The texts and tables of the logic, without a window: every display and
// reading format, the decoded status byte, the choice tables, the
// measurement files' names and text, and the table arithmetic.

#include "core/panel/knobranges.h"
#include "core/sequences/measurement.h"
#include "core/sequences/tablefill.h"
#include "core/settings/choices.h"
#include "core/text/displaytext.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QTest>
#include <QVector>

// Checks the text and table functions against literal expected values, with no supply and no
// window. Qt Test pairs a slot ending in _data with the slot of the same name: the first fills a
// table, the second runs once per row and takes the row's columns with QFETCH, so column names and
// types must agree on both sides. Slots without a table compare in place. The slots share no state
// and need no order among themselves.
class TextsTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void displayTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("volts");
        QTest::addColumn<QString>("amps");
        QTest::newRow("0") << 0.0 << "0.00"
                           << "0.000";
        QTest::newRow("0.5") << 0.5 << "0.50"
                             << "0.500";
        QTest::newRow("3.3") << 3.3 << "3.30"
                             << "3.300";
        QTest::newRow("12.5") << 12.5 << "12.50"
                              << "12.500";
        // 0.3335 tells rounding from cutting off: three decimals must give 0.334, where cutting
        // would leave 0.333. At two decimals both ways give 0.33.
        QTest::newRow("rounded") << 0.3335 << "0.33"
                                 << "0.334";
    }

    void displayTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, volts);
        QFETCH(QString, amps);
        QCOMPARE(voltDisplayText(value), volts);
        QCOMPARE(ampereDisplayText(value), amps);
    }

    // What the displays show in place of a reading: dashes in the number's
    // own shape, never a digit.
    void noReadingTexts()
    {
        QCOMPARE(voltNoReadingText(), QStringLiteral("--.--"));
        QCOMPARE(ampereNoReadingText(), QStringLiteral("-.---"));
        // The dashes must be as wide as a number. The sample has to be ten volts or more, since
        // 3.30 is one character shorter than --.-- while 12.00 matches it.
        QCOMPARE(voltNoReadingText().size(), voltDisplayText(12.0).size());
        QCOMPARE(ampereNoReadingText().size(), ampereDisplayText(1.0).size());
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Three bits decide the text: 0x10 beep, 0x40 output, 0x01 CV, with CC when that last one
        // is clear. 0x51 is the three together, and 0xae below holds the five other bits, none of
        // which may change the text.
        QTest::newRow("0x51") << 0x51 << "Beep:on Output:on Mode:CV";
        QTest::newRow("nothing came") << 0x00 << "Beep:off Output:off Mode:CC";
        QTest::newRow("beep only") << 0x10 << "Beep:on Output:off Mode:CC";
        QTest::newRow("output only") << 0x40 << "Beep:off Output:on Mode:CC";
        QTest::newRow("CV only") << 0x01 << "Beep:off Output:off Mode:CV";
        QTest::newRow("all bits") << 0xff << "Beep:on Output:on Mode:CV";
        QTest::newRow("protection bits only") << 0xae << "Beep:off Output:off Mode:CC";
    }

    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // Where char is signed, 0xff arrives as -1, so the bit tests must hold for negative values
        // too.
        QCOMPARE(statusText(static_cast<char>(status)), text);
    }

    void readingTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("volts");
        QTest::addColumn<QString>("amps");
        // Unlike the display text, this voltage is padded in front to five characters: 3.3 gives a
        // blank and 3.30, while 12.5 fills the width.
        QTest::newRow("3.3") << 3.3 << " 3.30"
                             << "3.300";
        QTest::newRow("12.5") << 12.5 << "12.50"
                              << "12.500";
        QTest::newRow("0.5") << 0.5 << " 0.50"
                             << "0.500";
        QTest::newRow("0") << 0.0 << " 0.00"
                           << "0.000";
    }

    void readingTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, volts);
        QFETCH(QString, amps);
        QCOMPARE(readVoltageText(value), volts);
        QCOMPARE(readCurrentText(value), amps);
    }

    void knobTexts_data()
    {
        QTest::addColumn<bool>("voltage");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The mode sets the decimals. Of the voltages, low shows one, mid two, and high none but
        // padded to two characters, hence the blank before 5. The low current range takes 50 for
        // 50 mA and shows a whole number; mid and high show two decimals of an ampere.
        QTest::newRow("3.3 V low") << true << int(LowVolt) << 3.3 << "3.3";
        QTest::newRow("3.3 V mid") << true << int(MidVolt) << 3.3 << "3.30";
        QTest::newRow("11.75 V mid") << true << int(MidVolt) << 11.75 << "11.75";
        QTest::newRow("24 V high") << true << int(HighVolt) << 24.0 << "24";
        QTest::newRow("5 V high") << true << int(HighVolt) << 5.0 << " 5";
        QTest::newRow("50 mA low") << false << int(LowAmpere) << 50.0 << "50";
        QTest::newRow("0.35 A mid") << false << int(MidAmpere) << 0.35 << "0.35";
        QTest::newRow("4.75 A high") << false << int(HighAmpere) << 4.75 << "4.75";
        QTest::newRow("2 A high") << false << int(HighAmpere) << 2.0 << "2.00";
    }

    void knobTexts()
    {
        QFETCH(bool, voltage);
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(voltage ? voltKnobText(mode, value) : ampereKnobText(mode, value), text);
    }

    void timeChoices()
    {
        // The array index is the item. Items 1 to 8 have their own times; 0 and 9 beside them give
        // 100 ms, as does -1, which cannot index the array and is checked apart.
        const int expected[] = {100, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 100};
        for (int item = 0; item <= 9; ++item)
            QCOMPARE(timeChoiceMs(item), expected[item]);
        QCOMPARE(timeChoiceMs(-1), 100);
    }

    void axisMaxima()
    {
        const double expected[] = {1.0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 1.0};
        for (int item = 0; item <= 10; ++item)
            QCOMPARE(axisMaximum(item), expected[item]);
    }

    void fileNames_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "CurrentMeasurement_001.csv";
        QTest::newRow("10") << 10 << "CurrentMeasurement_010.csv";
        QTest::newRow("42") << 42 << "CurrentMeasurement_042.csv";
        QTest::newRow("999") << 999 << "CurrentMeasurement_999.csv";
        QTest::newRow("1000") << 1000 << "CurrentMeasurement_1000.csv";
    }

    void fileNames()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(measurementFileName(number), name);
    }

    void csvText()
    {
        // Six significant digits are written: 1234567 becomes 1.23457e+06, and 0.1 + 0.2, a little
        // above 0.3 in binary, becomes 0.3.
        const double samples[] = {0.123, 0.25, 1e-05, 0.0, 1234567.0, -0.5, 0.1 + 0.2};
        QCOMPARE(measurementCsv(samples, 7),
                 QByteArray("Messung,Strom/A\n"
                            "1,0.123\n"
                            "2,0.25\n"
                            "3,1e-05\n"
                            "4,0\n"
                            "5,1.23457e+06\n"
                            "6,-0.5\n"
                            "7,0.3\n"));
        QVector<double> full(300, 0.0);
        const QByteArray text = measurementCsv(full.constData(), full.size());
        QCOMPARE(text.count('\n'), 301);
        QVERIFY(text.endsWith("\n300,0\n"));
    }

    void hundredthsRounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("one third") << 1.0 / 3.0 << 0.33;
        QTest::newRow("two thirds") << 2.0 / 3.0 << 0.67;
        // 0.125 is exact in binary, so this is a true tie: 12.5 hundredths goes up to 13. The
        // negative tie goes up as well, from -12.5 to -12, where rounding away from zero would
        // give -0.13.
        QTest::newRow("half up") << 0.125 << 0.13;
        QTest::newRow("negative half up") << -0.125 << -0.12;
        QTest::newRow("whole") << 12.0 << 12.0;
        QTest::newRow("tiny negative") << -0.001 << 0.0;
        // Times 100 this exceeds the largest double and turns infinite, so the value has to come
        // back unchanged.
        QTest::newRow("too large to scale") << 1e308 << 1e308;
    }

    void hundredthsRounding()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(hundredths(value), rounded);
    }

    void playableRange()
    {
        QCOMPARE(playableVolts(35.0), 30.0);
        QCOMPARE(playableVolts(-2.0), 0.0);
        QCOMPARE(playableVolts(12.5), 12.5);
        QCOMPARE(playableVolts(30.0), 30.0);
    }

    void readingLines()
    {
        QCOMPARE(readingLine(12.0, 0.5), QStringLiteral("12.00 0.500"));
        QCOMPARE(readingLine(3.3, 0.0), QStringLiteral("3.30 0.000"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include below must stay and keep this
// file's base name, or the program does not link.
VOLTIQON_GUILESS_TEST_MAIN(TextsTest)
#include "tst_texts.moc"
