// The indicator lamp: the three circles it draws, where its gradients come
// from, its presets, and when it repaints.

#include "panel/qled.h"
#include "shell/hmi.h"
#include "support/emulatedsupply.h"
#include "support/teststand.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

const QColor untouched(0, 0, 255);

// Renders the LED onto a blue image, so every pixel it does not paint stays blue.
QImage render(QLed &led)
{
    QImage image(led.size(), QImage::Format_ARGB32);
    image.fill(untouched);
    led.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour a radial gradient from `from` at `centre` to `to` at 1.5 sides away
// gives at the centre of pixel (x, y).
QColor gradientAt(QPointF centre, double side, const QColor &from, const QColor &to, int x, int y)
{
    const double t = qMin(1.0, std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) / (1.5 * side));
    return QColor::fromRgbF(from.redF() + t * (to.redF() - from.redF()),
                            from.greenF() + t * (to.greenF() - from.greenF()),
                            from.blueF() + t * (to.blueF() - from.blueF()));
}

bool near(const QColor &a, const QColor &b, int tolerance = 12)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

bool isBezelGrey(const QColor &c)
{
    return c != untouched && qAbs(c.red() - c.green()) < 6 && qAbs(c.green() - c.blue()) < 6;
}

// The colour the lamp was last drawn in: its upper-left on-colour when lit,
// its off-colour when dark, as its paint takes them.
class PaintedColour : public QObject
{
public:
    explicit PaintedColour(QLed *led)
        : led(led)
    {
        led->installEventFilter(this);
        // The lamp repaints only when it changes: what it shows now is drawn
        // once, so that the record starts from it.
        led->update();
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            last = led->isChecked() ? led->onColor1() : led->offColor1();
        return false;
    }
    QColor last;

private:
    QLed *led;
};

} // namespace

class LedTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void startsGreenAndUnchecked()
    {
        QLed led(nullptr);
        QVERIFY(led.isCheckable());
        QVERIFY(!led.isChecked());
        QCOMPARE(led.minimumSize(), QSize(24, 24));
        QCOMPARE(led.onColor1(), QColor(0, 255, 0));
        QCOMPARE(led.offColor2(), QColor(0, 128, 0));
    }

    void presets_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QColor>("on1");
        QTest::addColumn<QColor>("on2");
        QTest::addColumn<QColor>("off1");
        QTest::addColumn<QColor>("off2");
        QTest::newRow("red") << "setRed" << QColor(255, 0, 0) << QColor(192, 0, 0) << QColor(28, 0, 0)
                             << QColor(128, 0, 0);
        QTest::newRow("red-green") << "setRedGreen" << QColor(255, 28, 0) << QColor(192, 128, 0) << QColor(28, 255, 0)
                                   << QColor(128, 192, 0);
        QTest::newRow("green") << "setGreen" << QColor(0, 255, 0) << QColor(0, 192, 0) << QColor(0, 28, 0)
                               << QColor(0, 128, 0);
        QTest::newRow("blue") << "setBlue" << QColor(0, 0, 255) << QColor(0, 0, 192) << QColor(0, 0, 28)
                              << QColor(0, 0, 128);
        QTest::newRow("yellow") << "setYellow" << QColor(255, 255, 0) << QColor(192, 192, 0) << QColor(28, 28, 0)
                                << QColor(128, 128, 0);
    }

    void presets()
    {
        QFETCH(QString, preset);
        QFETCH(QColor, on1);
        QFETCH(QColor, on2);
        QFETCH(QColor, off1);
        QFETCH(QColor, off2);
        QLed led(nullptr);
        led.setOnColor1(Qt::white);
        if (preset == "setRed")
            led.setRed();
        else if (preset == "setRedGreen")
            led.setRedGreen();
        else if (preset == "setGreen")
            led.setGreen();
        else if (preset == "setBlue")
            led.setBlue();
        else
            led.setYellow();
        QCOMPARE(led.property("onColor1").value<QColor>(), on1);
        QCOMPARE(led.property("onColor2").value<QColor>(), on2);
        QCOMPARE(led.property("offColor1").value<QColor>(), off1);
        QCOMPARE(led.property("offColor2").value<QColor>(), off2);
    }

    // Along the middle row of a 30 x 30 LED: bezel out to 15 pixels, inner ring
    // from 12 to 13.5, lamp inside 12, all around (15, 15).
    void threeCircles()
    {
        QLed led(nullptr);
        led.resize(30, 30);
        led.setRed();
        led.setChecked(true);
        const QImage image = render(led);
        for (int x : {1, 2, 27, 28})
            QVERIFY2(isBezelGrey(image.pixelColor(x, 15)), qPrintable(QString::number(x)));
        // The outermost pixels are the bezel's antialiased edge.
        QVERIFY(image.pixelColor(0, 15) != untouched);
        QVERIFY(image.pixelColor(29, 15) != untouched);
        for (int x : {4, 15, 25})
            QVERIFY2(image.pixelColor(x, 15).red() > image.pixelColor(x, 15).green() + 100,
                     qPrintable(QString::number(x)));
        // Outside the circle nothing is painted.
        QCOMPARE(image.pixelColor(0, 0), untouched);
        QCOMPARE(image.pixelColor(29, 29), untouched);
    }

    // Lit, the lamp's gradient starts at the upper left in onColor1; dark, at
    // the lower right in offColor1.
    void gradientSides()
    {
        QLed led(nullptr);
        led.resize(30, 30);
        led.setRed();
        led.setChecked(true);
        QImage image = render(led);
        for (const QPoint &p : {QPoint(8, 8), QPoint(15, 15), QPoint(21, 21)}) {
            const QColor expected = gradientAt({0, 0}, 30, QColor(255, 0, 0), QColor(192, 0, 0), p.x(), p.y());
            QVERIFY2(near(image.pixelColor(p), expected),
                     qPrintable(QStringLiteral("lit at %1,%2").arg(p.x()).arg(p.y())));
        }
        led.setChecked(false);
        image = render(led);
        for (const QPoint &p : {QPoint(8, 8), QPoint(15, 15), QPoint(21, 21)}) {
            const QColor expected = gradientAt({30, 30}, 30, QColor(28, 0, 0), QColor(128, 0, 0), p.x(), p.y());
            QVERIFY2(near(image.pixelColor(p), expected),
                     qPrintable(QStringLiteral("dark at %1,%2").arg(p.x()).arg(p.y())));
        }
    }

    void centredInAWideWidget_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("centre");
        QTest::newRow("60 x 30") << 60 << 30;
        QTest::newRow("31 x 30") << 31 << 15;
    }

    void centredInAWideWidget()
    {
        QFETCH(int, width);
        QFETCH(int, centre);
        QLed led(nullptr);
        led.resize(width, 30);
        led.setChecked(true);
        const QImage image = render(led);
        QVERIFY(image.pixelColor(centre - 15, 15) != untouched);
        QVERIFY(isBezelGrey(image.pixelColor(centre - 13, 15)));
        QVERIFY(isBezelGrey(image.pixelColor(centre + 12, 15)));
        QVERIFY(image.pixelColor(centre, 15).green() > 150);
        // Beyond radius 15 at most the antialiased edge shows.
        const auto barelyTouched = [](const QColor &c) { return c.blue() > 240 && c.red() < 16 && c.green() < 16; };
        if (centre + 15 < width)
            QVERIFY(barelyTouched(image.pixelColor(centre + 15, 15)));
        if (centre - 16 >= 0)
            QVERIFY(barelyTouched(image.pixelColor(centre - 16, 15)));
    }

    // Colour changes wait for the next repaint; a change of state brings one.
    void presetsDoNotRepaint()
    {
        QLed led(nullptr);
        led.resize(30, 30);
        led.show();
        QVERIFY(QTest::qWaitForWindowExposed(&led));
        QTest::qWait(20);

        int paints = 0;
        struct Counter : QObject
        {
            int *count;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &paints;
        led.installEventFilter(&counter);

        led.setRed();
        led.setOffColor1(Qt::white);
        QTest::qWait(50);
        QCOMPARE(paints, 0);
        led.setChecked(true);
        QTRY_VERIFY(paints > 0);
        paints = 0;
        led.resize(40, 40);
        QTRY_VERIFY(paints > 0);
    }

    // The window's lamp follows every exchange of the poll, a log, a
    // recording and a play: after an unplug it is drawn red, also when it
    // was lit green at that moment and being lit again changes nothing.
    void theWindowsLampFollowsAnUnplug_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("poll") << "poll";
        QTest::newRow("log at max, its default period") << "log max";
        QTest::newRow("log at 1s") << "log 1s";
        QTest::newRow("recording") << "recording";
        QTest::newRow("play") << "play";
    }

    void theWindowsLampFollowsAnUnplug()
    {
        QFETCH(QString, run);
        WindowBench bench;
        hmi &w = *bench.window;
        QVERIFY(bench.connect());
        bench.supply.driveLoad(5.0, 1.0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PaintedColour painted(w.led);
        if (run == QLatin1String("poll")) {
            w.screenTimer->start(200);
        } else if (run.startsWith(QLatin1String("log"))) {
            w.ui.comboBox_LogPeriod->setCurrentText(run.mid(4));
            w.ui.Button_LogStart->click();
        } else if (run == QLatin1String("recording")) {
            w.ui.Button_Draw->click();
        } else {
            for (int row = 0; row < 100; ++row)
                w.voltageModel->item(row, 0)->setText(QStringLiteral("5"));
            w.ui.line_PlayStart->setText(QStringLiteral("1"));
            w.ui.line_PlayStop->setText(QStringLiteral("100"));
            w.ui.comboBox_PlayTime->setCurrentIndex(0);
            w.ui.Button_VoltPlayRun->click();
        }
        // Lit and drawn green; the unplug comes before anything else runs.
        QTRY_VERIFY_WITH_TIMEOUT(w.led->isChecked() && painted.last == QColor(0, 255, 0), 5000);
        bench.supply.emulator.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(painted.last, QColor(255, 0, 0), 7000);
        w.screenTimer->stop();
        w.playTimer->stop();
        w.currentTimer->stop();
        w.ui.Button_LogStop->click();
    }
};

VOLTIQON_SUPPLY_TEST_MAIN(LedTest)
#include "tst_led.moc"
