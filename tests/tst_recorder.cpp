// The current recorder and its files: the sample-time and axis tables, the
// file names and the CSV text byte for byte, FileIO's folder and writes, full
// recordings against the emulator, restarts, a supply that falls silent or is
// unplugged mid-recording, and saves that must never lose a measurement.

#include "core/link/serialhandler.h"
#include "core/sequences/fileio.h"
#include "core/sequences/measurement.h"
#include "core/settings/choices.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/hmi.h"
#include "support/datafolder.h"
#include "support/emulatedsupply.h"
#include "support/messageboxes.h"
#include "support/privatemounts.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLCDNumber>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <qwt_scale_div.h>
#include <qwt_text.h>

namespace {

const QString dataFolder = datafolder::path();
using datafolder::fileBytes;
const auto dataFiles = datafolder::files;
const auto emptyDataFolder = datafolder::empty;

// A connected window with the recorder's choices made; the poll's timer is off.
struct RecorderBench : WindowBench
{
    bool prepare(int timeItem, int rangeItem)
    {
        emptyDataFolder();
        if (!connect())
            return false;
        window->ui.comboBox_currenttime->setCurrentIndex(timeItem - 1);
        window->ui.comboBox_maxCurrent->setCurrentIndex(rangeItem - 1);
        return true;
    }
    // Takes samples by hand: "10s" keeps the timer from firing first.
    void sample(int count)
    {
        for (int i = 0; i < count; ++i)
            window->DoCurrent();
    }
};

} // namespace

class RecorderTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init() { emptyDataFolder(); }

    // Before any connect the plot holds the demonstration sine.
    void saveBeforeConnect()
    {
        WindowBench bench;
        bench.window->ui.Button_Save->click();
        const QByteArray text = fileBytes("CurrentMeasurement_001.csv");
        QCOMPARE(text.count('\n'), 301);
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.at(0), QByteArray("Messung,Strom/A"));
        QCOMPARE(lines.at(1), QByteArray("1,0"));
        QCOMPARE(lines.at(2), QByteArray("2,0.0218133"));
        QCOMPARE(lines.at(73), QByteArray("73,1"));
        QCOMPARE(lines.at(301), QByteArray());
        QCOMPARE(bench.window->saveCount, 1);
    }

    // Each save takes the next number whose file does not exist yet: a gap
    // left by an earlier run is filled, and its files are never replaced.
    void savesNeverReplace()
    {
        FileIO files;
        QVERIFY(files.WriteNewFile("CurrentMeasurement_001.csv", "earlier run 1\n"));
        QVERIFY(files.WriteNewFile("CurrentMeasurement_003.csv", "earlier run 3\n"));
        WindowBench bench;
        hmi &w = *bench.window;
        w.plot->ClearSamples();
        w.ui.Button_Save->click();
        QCOMPARE(w.saveCount, 2);
        w.plot->AddSample(0.25);
        w.ui.Button_Save->click();

        QCOMPARE(fileBytes("CurrentMeasurement_001.csv"), QByteArray("earlier run 1\n"));
        QCOMPARE(fileBytes("CurrentMeasurement_003.csv"), QByteArray("earlier run 3\n"));
        QVERIFY(fileBytes("CurrentMeasurement_002.csv").startsWith("Messung,Strom/A\n1,0\n2,0\n"));
        QVERIFY(fileBytes("CurrentMeasurement_004.csv").startsWith("Messung,Strom/A\n1,0.25\n2,0\n"));
        QCOMPARE(dataFiles().size(), 4);
        QCOMPARE(w.saveCount, 4);
    }

    // A save that cannot be written says so, leaves no file and no part of
    // one, and keeps the samples and the number for the next try.
    void saveIntoReadOnlyFolder()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        w.plot->ClearSamples();
        w.plot->AddSample(0.5);
        QVERIFY(privatemounts::bindReadOnly(dataFolder));
        {
            BoxAnswerer boxes;
            w.ui.Button_Save->click();
            QCOMPARE(boxes.texts(), QStringList{"Can not save file!"});
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
            QCOMPARE(boxes.boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(boxes.boxes.first().parent, &w);
        }
        QVERIFY(dataFiles().isEmpty());
        QCOMPARE(w.saveCount, 0);
        QCOMPARE(w.plot->SampleAt(0), 0.5);

        QVERIFY(privatemounts::unmount(dataFolder));
        BoxAnswerer none;
        w.ui.Button_Save->click();
        QVERIFY(none.boxes.isEmpty());
        QCOMPARE(dataFiles(), QStringList{"CurrentMeasurement_001.csv"});
        QVERIFY(fileBytes("CurrentMeasurement_001.csv").startsWith("Messung,Strom/A\n1,0.5\n"));
    }

    // On a full disk a save leaves no file at all, not the lines that fitted.
    void saveOnFullDisk()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        w.plot->ClearSamples();
        for (int i = 0; i < 300; ++i)
            w.plot->AddSample(1.23457e-05); // about 4.7 KiB of text
        QVERIFY(privatemounts::mountSmallFilesystem(dataFolder, 4));
        BoxAnswerer boxes;
        w.ui.Button_Save->click();
        QCOMPARE(boxes.texts(), QStringList{"Can not save file!"});
        QVERIFY(dataFiles().isEmpty());
        QCOMPARE(w.saveCount, 0);
        QVERIFY(privatemounts::unmount(dataFolder));
    }

    void startWithoutConnection()
    {
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.supply.plugInAs());
        QVERIFY(w.serial->OpenPort(1));
        BoxAnswerer boxes;
        w.ui.Button_Draw->click();
        QCOMPARE(boxes.texts(), QStringList{"No connected device!"});
        QVERIFY(!w.currentTimer->isActive());
        QVERIFY(w.plot->SampleAt(72) > 0.99); // the demonstration curve is still there
        QTest::qWait(30);
        QVERIFY(bench.supply.received().isEmpty());
    }

    // 300 samples at "50ms" from the emulator's load model: the counter falls
    // from 299 to 0, the LED blinks once per sample, the poll stays away and
    // comes back at the end.
    void fullRecording()
    {
        RecorderBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare(1, 8)); // "50ms", "2A"
        bench.supply.driveLoad(5.0);  // 0.5 A
        w.autoRangePending = false;
        w.screenTimer->start();

        QList<int> counter;
        int blinks = 0;
        bool lastBlink = w.ledBlink;
        QObject::connect(w.currentTimer, &QTimer::timeout, [&] {
            counter << w.ui.lcdCounter->intValue();
            blinks += w.led->isChecked() != lastBlink ? 1 : 0;
            lastBlink = w.led->isChecked();
            if (counter.size() == 150)
                bench.supply.driveLoad(3.0); // 0.3 A from here on
        });
        bench.supply.emulator.clearTranscript();
        w.ui.Button_Draw->click();
        QVERIFY(!w.screenUpdateAllowed());
        QCOMPARE(w.currentTimer->interval(), 50);
        QCOMPARE(w.plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Sample"));
        QCOMPARE(w.plot->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Strom/I"));
        QCOMPARE(w.plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 2.0);

        QTRY_VERIFY_WITH_TIMEOUT(!w.currentTimer->isActive(), 25000);
        QCOMPARE(w.sampleCount, 300);
        QCOMPARE(counter.size(), 300);
        QCOMPARE(counter.first(), 299);
        QCOMPARE(counter.last(), 0);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(counter.at(i), 299 - i);
        QCOMPARE(blinks, 300);
        QCOMPARE(w.plot->SampleAt(0), 0.5);
        QCOMPARE(w.plot->SampleAt(148), 0.5);
        QCOMPARE(w.plot->SampleAt(151), 0.3);
        QCOMPARE(w.plot->SampleAt(299), 0.3);
        QVERIFY(w.screenUpdateAllowed());
        // The 300 samples first, then the polls again.
        QTRY_VERIFY_WITH_TIMEOUT(bench.supply.commands().contains("VOUT1?"), 1000);
        const QStringList sent = bench.supply.commands();
        QCOMPARE(sent.mid(0, 300), QStringList(QVector<QString>(300, "IOUT1?").toList()));
        QCOMPARE(sent.value(300), QStringLiteral("VOUT1?"));

        w.ui.Button_Save->click();
        const QList<QByteArray> lines = fileBytes("CurrentMeasurement_001.csv").split('\n');
        QCOMPARE(lines.size(), 302);
        QCOMPARE(lines.at(1), QByteArray("1,0.5"));
        QCOMPARE(lines.at(300), QByteArray("300,0.3"));
    }

    // Start during a recording clears the plot and counts anew with the sample
    // time chosen now; a save in between holds the samples so far.
    void restartAndSaveDuringRecording()
    {
        RecorderBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare(8, 7)); // "10s", "1A"
        bench.supply.driveLoad(2.5);  // 0.25 A
        w.ui.Button_Draw->click();
        bench.sample(10);
        QCOMPARE(w.ui.lcdCounter->intValue(), 290);

        w.ui.Button_Save->click();
        const QList<QByteArray> lines = fileBytes("CurrentMeasurement_001.csv").split('\n');
        QCOMPARE(lines.at(10), QByteArray("10,0.25"));
        QCOMPARE(lines.at(11), QByteArray("11,0"));
        QCOMPARE(lines.at(300), QByteArray("300,0"));
        QVERIFY(w.currentTimer->isActive());
        QCOMPARE(w.sampleCount, 10);

        w.ui.comboBox_currenttime->setCurrentIndex(6); // "5s"
        w.ui.Button_Draw->click();
        QCOMPARE(w.sampleCount, 0);
        QCOMPARE(w.sampleTimeIndex, 7);
        QCOMPARE(w.currentTimer->interval(), 5000);
        QCOMPARE(w.plot->SampleAt(0), 0.0);
        bench.sample(1);
        QCOMPARE(w.ui.lcdCounter->intValue(), 299);
        QVERIFY(!w.screenUpdateAllowed());
    }

    // A supply that falls silent gives samples of 0; the recording ends as usual.
    void supplyFallsSilent()
    {
        RecorderBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare(8, 7));
        bench.supply.driveLoad(2.5);
        w.ui.Button_Draw->click();
        bench.sample(285);
        EmulatorOptions silent = bench.supply.emulator.options();
        silent.silent = true;
        bench.supply.emulator.setOptions(silent);
        bench.sample(15);
        QVERIFY(!w.currentTimer->isActive());
        QVERIFY(w.screenUpdateAllowed());

        w.ui.Button_Save->click();
        const QList<QByteArray> lines = fileBytes("CurrentMeasurement_001.csv").split('\n');
        QCOMPARE(lines.at(285), QByteArray("285,0.25"));
        for (int n = 286; n <= 300; ++n)
            QCOMPARE(lines.at(n), QByteArray::number(n) + ",0");
    }

    // Unplugged mid-recording: the window keeps answering and the recording
    // runs to its end with samples of 0.
    void unplugDuringRecording()
    {
        RecorderBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.prepare(1, 7));
        bench.supply.driveLoad(2.5);
        w.ui.Button_Draw->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.sampleCount >= 20, 5000);
        bench.supply.emulator.hangUp();

        // The longest the event loop stands still from here on.
        QElapsedTimer sinceLast;
        qint64 longestStill = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] { longestStill = std::max(longestStill, sinceLast.restart()); });
        sinceLast.start();
        probe.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(!w.currentTimer->isActive(), 25000);
        probe.stop();
        QVERIFY2(longestStill < 250, qPrintable(QStringLiteral("stood still for %1 ms").arg(longestStill)));
        QCOMPARE(w.sampleCount, 300);
        QCOMPARE(w.plot->SampleAt(299), 0.0);
        QVERIFY(w.screenUpdateAllowed());
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(RecorderTest)
#include "tst_recorder.moc"
