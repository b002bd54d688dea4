// How stored setting texts turn back into values, and the number texts that
// every part of the program parses and writes.

#include "core/settings/settingsrules.h"
#include "core/text/numbertext.h"
#include "support/family.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// Finds the rule whose key equals the given one and returns what that rule makes of the stored
// text, so that a single table can cover all three kinds of rule. Each kind needs its own loop
// because the pointers in a braced list must share one type. A rule missing from these lists can't
// be reached by any row.
QString restoredByKey(const QString &key, const QString &stored)
{
    using namespace setting;
    for (const Whole *rule : {&Comport, &PlayerStartLine, &PlayerEndLine, &FuncStart, &FuncEnd}) {
        if (key == QLatin1String(rule->key))
            return restoredText(*rule, stored);
    }
    for (const Decimal *rule : {&FuncMinVolt, &FuncMaxVolt, &TableCell}) {
        if (key == QLatin1String(rule->key))
            return restoredText(*rule, stored);
    }
    // Choice rules are read through restoreValue, which gives a number and not a text, so it is
    // turned into decimal digits here to fit the shown column.
    for (const Choice *rule : {&PlayerTime, &ReaderMaxCurrent, &CurrentTime}) {
        if (key == QLatin1String(rule->key))
            return QString::number(restoreValue(*rule, stored));
    }
    // No row expects this text, so a misspelled key fails its comparison instead of passing as
    // some rule's default.
    return QStringLiteral("no such key");
}

} // namespace

// Qt Test runs the private slots by name: a slot with a matching _data slot is run once for each
// row that one adds, and tableCellKeys, having none, runs once. The restore slots cover the rules
// as a whole, while parseDecimal and generalText pin down the number reading and writing by
// themselves. Q_OBJECT in a .cpp file is why the moc output has to be included after the class.
class SettingsRulesTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // Each row holds a rule's key, the text found in the settings and the text expected back. The
    // columns have to be added before the first row, and their names and types must match the
    // QFETCH lines in restore.
    void restore_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");

        QTest::newRow("port missing") << "Comport"
                                      << ""
                                      << "1";
        QTest::newRow("port 16") << "Comport"
                                 << "16"
                                 << "16";
        // One past the top gives the default 1, not the nearest allowed port 16. Whole rules
        // replace a bad number and don't clamp it.
        QTest::newRow("port 17") << "Comport"
                                 << "17"
                                 << "1";
        QTest::newRow("port 0") << "Comport"
                                << "0"
                                << "1";
        QTest::newRow("port letters") << "Comport"
                                      << "korad"
                                      << "1";
        QTest::newRow("start line 150") << "Player_StartLine"
                                        << "150"
                                        << "1";
        QTest::newRow("start line 100") << "Player_StartLine"
                                        << "100"
                                        << "100";
        // The end line falls back to 100 where the start line falls back to 1, so a bad pair of
        // texts still spans the full range from 1 to 100.
        QTest::newRow("end line 0") << "Player_EndLine"
                                    << "0"
                                    << "100";
        QTest::newRow("end line missing") << "Player_EndLine"
                                          << ""
                                          << "100";
        QTest::newRow("end line 1") << "Player_EndLine"
                                    << "1"
                                    << "1";
        // A fraction isn't rounded or cut to 12 for a whole-number rule; the entire text is
        // refused and the default 1 comes back.
        QTest::newRow("func start 12.5") << "Player_FuncStart"
                                         << "12.5"
                                         << "1";
        QTest::newRow("func start -3") << "Player_FuncStart"
                                       << "-3"
                                       << "1";
        QTest::newRow("func end 101") << "Player_FuncEnd"
                                      << "101"
                                      << "100";
        // Twenty nines don't fit even a 64-bit integer, so this row covers a failed conversion,
        // whereas 101 above converts and is merely out of range.
        QTest::newRow("func end huge") << "Player_FuncEnd"
                                       << "99999999999999999999"
                                       << "100";
        QTest::newRow("min volt 30") << "Player_FuncMinVolt"
                                     << "30"
                                     << "30";
        QTest::newRow("min volt 45.5") << "Player_FuncMinVolt"
                                       << "45.5"
                                       << "45.5";
        QTest::newRow("min volt 60.5") << "Player_FuncMinVolt"
                                       << "60.5"
                                       << "0";
        // Negative zero counts as in range, yet it must be shown without its minus sign.
        QTest::newRow("min volt -0") << "Player_FuncMinVolt"
                                     << "-0"
                                     << "0";
        // An empty text gives 0 for this rule, while a readable number outside 0 to 60 gives 30.
        // The two cases are kept apart: empty text parses to 0, which is itself an allowed
        // voltage.
        QTest::newRow("max volt missing") << "Player_FuncMaxVolt"
                                          << ""
                                          << "0";
        QTest::newRow("max volt 31") << "Player_FuncMaxVolt"
                                     << "31"
                                     << "31";
        QTest::newRow("max volt 60") << "Player_FuncMaxVolt"
                                     << "60"
                                     << "60";
        QTest::newRow("max volt 60.01") << "Player_FuncMaxVolt"
                                        << "60.01"
                                        << "30";
        QTest::newRow("max volt -1") << "Player_FuncMaxVolt"
                                     << "-1"
                                     << "30";
        QTest::newRow("max volt 65") << "Player_FuncMaxVolt"
                                     << "65"
                                     << "30";
        QTest::newRow("max volt -5") << "Player_FuncMaxVolt"
                                     << "-5"
                                     << "30";
        // This is a finite double, so it parses and is then refused by the range, giving 30. The
        // nan and inf rows below parse to 0 instead and so come back as 0.
        QTest::newRow("max volt 1e308") << "Player_FuncMaxVolt"
                                        << "1e308"
                                        << "30";
        QTest::newRow("min volt 65") << "Player_FuncMinVolt"
                                     << "65"
                                     << "0";
        QTest::newRow("max volt 12.50") << "Player_FuncMaxVolt"
                                        << "12.50"
                                        << "12.5";
        QTest::newRow("max volt nan") << "Player_FuncMaxVolt"
                                      << "nan"
                                      << "0";
        QTest::newRow("max volt inf") << "Player_FuncMaxVolt"
                                      << "inf"
                                      << "0";
        QTest::newRow("cell 12.50") << "ArrayValue_"
                                    << "12.50"
                                    << "12.5";
        QTest::newRow("cell 30.0") << "ArrayValue_"
                                   << "30.0"
                                   << "30";
        QTest::newRow("cell 30.5") << "ArrayValue_"
                                   << "30.5"
                                   << "30.5";
        QTest::newRow("cell 45.5") << "ArrayValue_"
                                   << "45.5"
                                   << "45.5";
        QTest::newRow("cell 60") << "ArrayValue_"
                                 << "60"
                                 << "60";
        QTest::newRow("cell 60.01") << "ArrayValue_"
                                    << "60.01"
                                    << "0";
        // Only a point separates decimals, whatever the system's locale. The text isn't read up to
        // the comma as 12 either; it becomes 0 as a whole.
        QTest::newRow("cell decimal comma") << "ArrayValue_"
                                            << "12,5"
                                            << "0";
        QTest::newRow("cell letters") << "ArrayValue_"
                                      << "abc"
                                      << "0";
        QTest::newRow("cell trailing letters") << "ArrayValue_"
                                               << "12.5V"
                                               << "0";
        // Restored decimals are written with six significant digits, so longer stored fractions
        // come back rounded.
        QTest::newRow("cell two thirds") << "ArrayValue_"
                                         << "0.6666666666"
                                         << "0.666667";
        QTest::newRow("cell 1e308") << "ArrayValue_"
                                    << "1e308"
                                    << "0";
        QTest::newRow("cell blanks") << "ArrayValue_"
                                     << " 3.3 "
                                     << "3.3";
        // Choice rules go to the nearest end, unlike the Whole and Decimal rules: 12 becomes the
        // highest choice 8, and 0 below becomes the lowest, 1.
        QTest::newRow("play time 12") << "PlayerTime"
                                      << "12"
                                      << "8";
        QTest::newRow("play time 0") << "PlayerTime"
                                     << "0"
                                     << "1";
        QTest::newRow("play time missing") << "PlayerTime"
                                           << ""
                                           << "1";
        QTest::newRow("max current 10") << "ReaderMaxCurrent"
                                        << "10"
                                        << "9";
        QTest::newRow("max current 9") << "ReaderMaxCurrent"
                                       << "9"
                                       << "9";
        QTest::newRow("current time 0") << "CurrentTime"
                                        << "0"
                                        << "1";
        QTest::newRow("current time -5") << "CurrentTime"
                                         << "-5"
                                         << "1";
        QTest::newRow("current time 4") << "CurrentTime"
                                        << "4"
                                        << "4";
    }

    void restore()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(restoredByKey(key, stored), shown);
    }

    // Text that isn't a finite number in plain digits has to give 0.0, with no separate sign of
    // failure, so a caller can't tell it from a real zero by the value alone.
    void parseDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "3.3" << 3.3;
        QTest::newRow("blanks") << "  12.5 " << 12.5;
        QTest::newRow("negative") << "-2" << -2.0;
        // Close to the largest double but still finite, so it is kept; 1e999 below overflows and
        // gives 0.
        QTest::newRow("exponent") << "1e308" << 1e308;
        QTest::newRow("comma") << "12,5" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "volts" << 0.0;
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("inf") << "inf" << 0.0;
        QTest::newRow("-inf") << "-inf" << 0.0;
        QTest::newRow("overflow") << "1e999" << 0.0;
        // Full-width digits are digits to Unicode, but they must not be read as a number.
        QTest::newRow("non-ASCII") << QString::fromUtf8("３.３") << 0.0;
        // Five thousand nines lie far beyond the range of a double, so this overflows without
        // using an exponent.
        QTest::newRow("very long") << QString(5000, QLatin1Char('9')) << 0.0;
    }

    void parseDecimal()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // The leading :: is needed because this slot hides the free function of the same name.
        // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at zero,
        // so the rows expecting 0.0 accept only zero.
        QCOMPARE(::parseDecimal(text), value);
    }

    void generalText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("3.30") << 3.30 << "3.3";
        QTest::newRow("30.0") << 30.0 << "30";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("two thirds") << 2.0 / 3.0 << "0.666667";
        // Seven digits exceed the six that are kept, so the text switches to an exponent. Reading
        // it back would give 1234570, not 1234567.
        QTest::newRow("1234567") << 1234567.0 << "1.23457e+06";
    }

    void generalText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(::generalText(value), text);
    }

    // A stored voltage at any unit's rating comes back as it was, so that a
    // unit's sequence and filler survive a start before its Connect.
    void restoredUpToEveryRating_data() { family::addRows(); }

    // The rows come from family::addRows, which must supply a double column named volts.
    void restoredUpToEveryRating()
    {
        QFETCH(double, volts);
        // QString::number also writes six significant digits without trailing zeros, so 45.5
        // becomes "45.5" and the texts can be compared directly.
        const QString rating = QString::number(volts);
        // All three rules must accept each rating. A row above 60 would fail here, since such a
        // voltage falls back to 30 or 0, so a higher rating needs wider limits in the rules as
        // well.
        for (const setting::Decimal *rule : {&setting::FuncMinVolt, &setting::FuncMaxVolt, &setting::TableCell})
            QCOMPARE(restoredText(*rule, rating), rating);
    }

    // The table rule's own key is just the prefix ArrayValue_, which the restore rows use as it
    // stands. The key of a single cell adds its index, counted from 0 and without padding, and a
    // change to this form would leave cells already stored under the old keys unfound.
    void tableCellKeys()
    {
        QCOMPARE(tableCellKey(0), QByteArray("ArrayValue_0"));
        QCOMPARE(tableCellKey(99), QByteArray("ArrayValue_99"));
    }
};

VOLTIQON_GUILESS_TEST_MAIN(SettingsRulesTest)
#include "tst_settingsrules.moc"
