// The family of supplies, without a supply: which model an identity names,
// whatever the units add around it, what the Config tab says of it, and the
// knob ranges and captions its ratings give.

#include "core/link/unitmodels.h"
#include "core/panel/knobranges.h"
#include "core/text/displaytext.h"
#include "support/teststand.h"

#include <QCoreApplication>
#include <QTest>

// Feeds raw bytes and ratings to the functions that recognise a supply and compares what they give
// with literal expectations. One table goes from identity bytes through modelOf() to the text
// shown, a second asks whether received bytes form one complete identity, and a third goes from
// ratings to knob ranges and captions. Qt Test runs the slot once per row of the matching _data
// slot. No state is shared between slots, so a new unit or a new kind of line noise needs one more
// row and no new code.
class UnitModelsTest : public teststand::Case
{
    Q_OBJECT

private slots:
    // Every identity known of the family, and what units add to it.
    void models_data()
    {
        // Qt Test stores a bare literal in a row as a QString, so the identities are wrapped in
        // QByteArray to match this column's type. The shown texts can stay bare literals.
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QString>("shown");
        const QString ka = QStringLiteral("Korad KA3005P: 30 V, 5 A");
        const QString kd = QStringLiteral("Korad KD3005P: 30 V, 5 A");
        const QString tenma40 = QStringLiteral("Tenma 72-2540: 30 V, 5 A");
        QTest::newRow("KORADKA3005PV2.0") << QByteArray("KORADKA3005PV2.0") << ka;
        QTest::newRow("KORAD KA3005P V4.2") << QByteArray("KORAD KA3005P V4.2") << ka;
        QTest::newRow("KORAD KA3005P V5.5") << QByteArray("KORAD KA3005P V5.5") << ka;
        QTest::newRow("KORADKD3005PV2.0") << QByteArray("KORADKD3005PV2.0") << kd;
        QTest::newRow("KORAD KD3005P V2.0") << QByteArray("KORAD KD3005P V2.0") << kd;
        QTest::newRow("RND 320-KA3005P V2.0") << QByteArray("RND 320-KA3005P V2.0") << "RND 320-KA3005P: 30 V, 5 A";
        QTest::newRow("RND 320-KA3005P V5.5") << QByteArray("RND 320-KA3005P V5.5") << "RND 320-KA3005P: 30 V, 5 A";
        QTest::newRow("RND 320-KD3005P V4.2") << QByteArray("RND 320-KD3005P V4.2") << "RND 320-KD3005P: 30 V, 5 A";
        // PS3005D is also the end of LABPS3005D in the next row, so a plain search for the shorter
        // name would find both units. The longer name has to win there.
        QTest::newRow("VELLEMANPS3005DV2.0") << QByteArray("VELLEMANPS3005DV2.0") << "Velleman PS3005D: 30 V, 5 A";
        QTest::newRow("VELLEMANLABPS3005DV2.0")
            << QByteArray("VELLEMANLABPS3005DV2.0") << "Velleman LABPS3005D: 30 V, 5 A";
        QTest::newRow("TENMA72-2540V2.0") << QByteArray("TENMA72-2540V2.0") << tenma40;
        QTest::newRow("TENMA 72-2540 V2.1") << QByteArray("TENMA 72-2540 V2.1") << tenma40;
        QTest::newRow("TENMA 72-2540 V5.2") << QByteArray("TENMA 72-2540 V5.2") << tenma40;
        QTest::newRow("TENMA 72-2535 V2.1") << QByteArray("TENMA 72-2535 V2.1") << "Tenma 72-2535: 30 V, 3 A";
        QTest::newRow("TENMA72-2550V2.0") << QByteArray("TENMA72-2550V2.0") << "Tenma 72-2550: 60 V, 3 A";
        QTest::newRow("KORAD KD6005P V2.2") << QByteArray("KORAD KD6005P V2.2") << "Korad KD6005P: 60 V, 5 A";
        QTest::newRow("S-LS-31 V2.0") << QByteArray("S-LS-31 V2.0") << "Stamos S-LS-31: 30 V, 5 A";

        QTest::newRow("serial number") << QByteArray("RND 320-KD3005P V4.2 SN:59834414")
                                       << "RND 320-KD3005P: 30 V, 5 A";
        QTest::newRow("trailing 0x01") << QByteArray("KORADKA3005PV2.0\x01") << ka;
        QTest::newRow("trailing 0xBC") << QByteArray("TENMA72-2550V2.0\xbc") << "Tenma 72-2550: 60 V, 3 A";
        QTest::newRow("stray byte in front") << QByteArray("\x0fKORAD KD6005P V2.2") << "Korad KD6005P: 60 V, 5 A";
        QTest::newRow("line end") << QByteArray("KORAD KA3005P V5.5\n") << ka;
        // The firmware version plays no part in the match, and in the next row neither does a
        // letter after the model name: KA3005PS still counts as KA3005P.
        QTest::newRow("unlisted firmware") << QByteArray("KORAD KA3005P V9.9") << ka;
        QTest::newRow("newer generation") << QByteArray("KORAD KA3005PS V5.8 SN:00000002") << ka;
        QTest::newRow("lower case") << QByteArray("tenma 72-2535 v3.0") << "Tenma 72-2535: 30 V, 3 A";
        // A model name counts in the identity proper, not after SN:. Taken from the serial number,
        // KD6005P would raise this unit's limit to 60 V and 5 A; unknown units get 30 V and 3 A,
        // the lowest of each rating in this table.
        QTest::newRow("model name in a serial number")
            << QByteArray("ACME PSU 1.0 SN:KD6005P") << "Unknown unit (ACME PSU 1.0 SN:KD6005P): held to 30 V, 3 A";
        QTest::newRow("unknown unit") << QByteArray("ACME PSU 1.0") << "Unknown unit (ACME PSU 1.0): held to 30 V, 3 A";
        // Shown as received, so nothing but its text may reach the Config tab.
        const QString acme = QStringLiteral("Unknown unit (ACME PSU 1.0): held to 30 V, 3 A");
        QTest::newRow("unknown, trailing 0x01") << QByteArray("ACME PSU 1.0\x01") << acme;
        QTest::newRow("unknown, trailing 0xBC") << QByteArray("ACME PSU 1.0\xbc") << acme;
        QTest::newRow("unknown, 0x01 0xBC and line end") << QByteArray("ACME PSU 1.0\x01\xbc\n") << acme;
        // The literal is split because a hex escape takes as many hex digits as follow: written in
        // one piece, the A and C of ACME would become part of the escape.
        QTest::newRow("unknown, stray byte in front") << QByteArray("\xbc"
                                                                    "ACME PSU 1.0")
                                                      << acme;
        QTest::newRow("nothing") << QByteArray() << "Unknown unit: held to 30 V, 3 A";
    }

    void models()
    {
        QFETCH(QByteArray, identity);
        QFETCH(QString, shown);
        const UnitModel model = modelOf(identity);
        QCOMPARE(modelText(model), shown);
        // Printable ASCII, blank to tilde, is all that may be left of the received bytes. An empty
        // identity passes without a single turn of the loop.
        for (const QChar c : model.identity)
            QVERIFY2(c >= QLatin1Char(' ') && c <= QLatin1Char('~'), qPrintable(model.identity));
        // The two functions must strip the same bytes, or an identity would read differently
        // depending on which one delivered it.
        QCOMPARE(receivedIdentity(identity), model.identity);
    }

    // The top ranges span the rating and say so.
    // What is a whole identity and what only looks like one: the bytes that
    // land in the identity's wait on a slow line.
    void wholeIdentity_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        QTest::newRow("classic") << QByteArray("KORAD KA3005P V5.5 SN:00000001") << true;
        QTest::newRow("sixteen characters") << QByteArray("TENMA72-2540V2.0") << true;
        QTest::newRow("shortest of the family") << QByteArray("S-LS-31 V2.0") << true;
        QTest::newRow("line dialect, CR LF") << QByteArray("KORAD KA3005P V5.5\r\n") << true;
        QTest::newRow("stray byte in front") << QByteArray("\x01TENMA 72-2535 V2.1") << true;
        QTest::newRow("unlisted unit") << QByteArray("ACME PSU 1.0") << true;
        QTest::newRow("many zeros in the serial") << QByteArray("KORAD KA3005P V5.5 SN:00000000") << true;
        // S is 0x53 and Q is 0x51: with the output on, a status byte is also a printable letter,
        // so printable text alone does not prove an identity. The numbers further down have digits
        // but no letters, and ERROR! has letters but no digits.
        QTest::newRow("status, output on") << QByteArray("S") << false;
        QTest::newRow("status, output on, beep") << QByteArray("Q") << false;
        QTest::newRow("status, output off") << QByteArray("\x11") << false;
        QTest::newRow("two status bytes") << QByteArray("QS") << false;
        QTest::newRow("a late voltage") << QByteArray("05.00") << false;
        QTest::newRow("a late current and its stray byte") << QByteArray("0.500\xBC") << false;
        QTest::newRow("two numbers") << QByteArray("05.000.500") << false;
        QTest::newRow("letters only") << QByteArray("ERROR!") << false;
        // Stray bytes are tolerated at either end, as in the rows above, but one in the middle
        // means the text was damaged.
        QTest::newRow("control byte inside") << QByteArray("KORAD KA\x02"
                                                           "3005P V5.5")
                                             << false;
        QTest::newRow("doubled") << QByteArray("TENMA 72-2535 V2.1TENMA 72-2535 V2.1") << false;
        QTest::newRow("doubled, line dialect") << QByteArray("KORAD KA3005P V5.5\nKORAD KA3005P V5.5\n") << false;
        // Both glued rows contain one complete identity and are still refused. What gives them
        // away is repeated text, V2.1 here and TENMA 72 in the next row; the run of zeros in a
        // serial number above must not be taken for such a repeat.
        QTest::newRow("late tail glued to the whole") << QByteArray("5 V2.1TENMA 72-2535 V2.1") << false;
        QTest::newRow("whole glued to a late start") << QByteArray("TENMA 72-2535 V2.1TENMA 72") << false;
    }

    void wholeIdentity()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        // The leading :: is needed because this slot has the same name as the function under test
        // and would hide it.
        QCOMPARE(::wholeIdentity(bytes), whole);
    }

    void ratedRanges_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("amps");
        QTest::addColumn<QString>("voltCaption");
        QTest::addColumn<QString>("ampereCaption");
        QTest::addColumn<int>("ampereSteps");
        // The current knob moves 0.25 A per step whatever the rating: 5 A / 20 and 3 A / 12. The
        // voltage knob keeps 30 steps instead, so a step is 1 V at 30 V and 2 V at 60 V.
        QTest::newRow("classic") << 30.0 << 5.0 << "0-30V"
                                 << "0-5A" << 20;
        QTest::newRow("60 V, 3 A") << 60.0 << 3.0 << "0-60V"
                                   << "0-3A" << 12;
        QTest::newRow("60 V, 5 A") << 60.0 << 5.0 << "0-60V"
                                   << "0-5A" << 20;
    }

    void ratedRanges()
    {
        QFETCH(double, volts);
        QFETCH(double, amps);
        QFETCH(QString, voltCaption);
        QFETCH(QString, ampereCaption);
        QFETCH(int, ampereSteps);
        // One range is filled anew by the three calls below, so the checks after a call must stay
        // ahead of the next call.
        KnobRange range;
        QVERIFY(voltRange(HighVolt, &range, volts));
        QCOMPARE(range.upperBound, volts);
        QCOMPARE(range.majorTicks.first(), 0.0);
        QCOMPARE(range.majorTicks.last(), volts);
        QCOMPARE(range.majorTicks.size(), 7);
        QCOMPARE(range.totalSteps, 30);
        QVERIFY(voltRange(LowVolt, &range, volts));
        QCOMPARE(range.upperBound, 5.0); // the lower ranges stay as they are
        QVERIFY(ampereRange(HighAmpere, &range, amps));
        QCOMPARE(range.upperBound, amps);
        QCOMPARE(range.majorTicks.last(), amps);
        QCOMPARE(range.totalSteps, ampereSteps);
        QCOMPARE(topVoltRangeText(volts), voltCaption);
        QCOMPARE(topAmpereRangeText(amps), ampereCaption);
    }
};

VOLTIQON_GUILESS_TEST_MAIN(UnitModelsTest)
#include "tst_unitmodels.moc"
