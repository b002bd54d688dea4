#include "benchstand.h"

#include "bareloop.h"
#include "privatedev.h"
#include "report.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

BenchStand::BenchStand(int &argc, char **argv)
{
    // First of all, since it runs the process anew: a folder made before
    // would be left behind.
    enterPrivateDev(argc, argv);
    folder = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", folder->path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", folder->path().toLocal8Bit());
    QDir::setCurrent(folder->path());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QApplication>(argc, argv);
}

BenchStand::~BenchStand() = default;

void BenchStand::makeWindow()
{
    EmulatorOptions paced;
    paced.pacing = true;
    bench = std::make_unique<WindowBench>(paced);
}

bool BenchStand::connect()
{
    if (!bench)
        makeWindow();
    if (!bench->connect()) {
        QTextStream(stderr) << "cannot connect to the supply emulator as korad\n";
        return false;
    }
    bench->window->screenTimer->start();
    return true;
}

void BenchStand::runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    check.start(5);
    if (!done())
        loop.exec();
}

void BenchStand::runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

// The CPU time of one thread in ms: the scheduler's own count in ns where the
// kernel keeps it (a poll at rest costs a few ms in ten seconds, less than
// one clock tick of user and system time), else those times in clock ticks.
double threadCpuMs(const QString &folder)
{
    QFile schedstat(folder + QStringLiteral("/schedstat"));
    if (schedstat.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const double ns = schedstat.readAll().split(' ').value(0).toDouble(&ok);
        if (ok)
            return ns / 1e6;
    }
    QFile stat(folder + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    // The command name may hold blanks; the fields count from its closing parenthesis.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * tickMs;
}

// Summed over the threads of a process, but those of that name.
double tasksCpuMs(const QString &process, const QList<QByteArray> &skipped)
{
    double total = 0.0;
    const QString tasks = process + QStringLiteral("/task");
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = tasks + QLatin1Char('/') + task;
        QFile name(folder + QStringLiteral("/comm"));
        if (!skipped.isEmpty() && name.open(QIODevice::ReadOnly) && skipped.contains(name.readAll().trimmed()))
            continue;
        total += threadCpuMs(folder);
    }
    return total;
}

} // namespace

double BenchStand::programCpuMs()
{
    return tasksCpuMs(QStringLiteral("/proc/self"), {SupplyEmulator::threadName, BareLoop::threadName});
}

double BenchStand::processCpuMs(qint64 pid)
{
    return tasksCpuMs(QStringLiteral("/proc/%1").arg(pid), {});
}

QString BenchStand::platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("under X")
                                                                   : QStringLiteral("offscreen");
}

namespace {

// Input handled within one frame looks instant; a wait past the bound is one
// a hand feels.
const double frameMs = 16.0;
const double longestWaitBoundMs = 50.0;

const QEvent::Type inputType = static_cast<QEvent::Type>(QEvent::User + 1);

struct StampedInput : QEvent
{
    explicit StampedInput(qint64 postedNs)
        : QEvent(inputType)
        , postedNs(postedNs)
    { }
    qint64 postedNs;
};

// Lives on the window's thread and notes how long each input waited.
class Receiver : public QObject
{
public:
    explicit Receiver(const QElapsedTimer &clock)
        : clock(clock)
    { }
    bool event(QEvent *event) override
    {
        if (event->type() != inputType)
            return QObject::event(event);
        waitedMs.push_back((clock.nsecsElapsed() - static_cast<StampedInput *>(event)->postedNs) / 1e6);
        return true;
    }
    const QElapsedTimer &clock;
    std::vector<double> waitedMs;
};

} // namespace

BenchStand::Reaction BenchStand::reactionTimes(int ms)
{
    QElapsedTimer clock;
    clock.start();
    Receiver receiver(clock);
    std::atomic<bool> done{false};
    std::atomic<bool> handGone{false};
    std::thread hand([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> gap(5, 25);
        while (!done) {
            QCoreApplication::postEvent(&receiver, new StampedInput(clock.nsecsElapsed()));
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        }
        handGone = true;
    });
    BenchStand::runFor(ms);
    done = true;
    // The loop keeps running while the hand stops, so its last input waits
    // for the window, not for the hand's last pause.
    BenchStand::runUntil([&] { return handGone.load(); }, 1000);
    hand.join();
    QCoreApplication::sendPostedEvents(&receiver, inputType);
    std::vector<double> &waits = receiver.waitedMs;
    std::sort(waits.begin(), waits.end());
    Reaction reaction;
    reaction.p50 = waits[waits.size() / 2];
    reaction.p99 = waits[waits.size() * 99 / 100];
    reaction.longest = waits.back();
    return reaction;
}

void BenchStand::reportReaction(const QString &state, const Reaction &reaction)
{
    const QString ms = QStringLiteral("ms");
    const QString figure = QStringLiteral("reaction to input, %1, %2");
    reportRow(figure.arg(state, QStringLiteral("p50")), reaction.p50, frameMs, ms);
    reportRow(figure.arg(state, QStringLiteral("p99")), reaction.p99, frameMs, ms);
    reportRow(figure.arg(state, QStringLiteral("longest")), reaction.longest, longestWaitBoundMs, ms);
}

void BenchStand::switchOnLoad()
{
    bench->supply.driveLoad(5.0, 1.0);
}

bool BenchStand::connectLoaded()
{
    if (!connect())
        return false;
    switchOnLoad();
    return true;
}

bool BenchStand::showAtWork()
{
    if (!connectLoaded())
        return false;
    window().show();
    runFor(1500);
    return true;
}

hmi &BenchStand::window() const
{
    return *bench->window;
}

void BenchStand::fillVoltageTable()
{
    for (int row = 0; row < 100; ++row)
        window().voltageModel->setItem(row, 0, new QStandardItem(QString::number(row % 2 == 0 ? 5.0 : 6.0)));
}

void BenchStand::startPlay(int playTimeIndex)
{
    fillVoltageTable();
    hmi &w = window();
    w.ui.line_PlayStart->setText(QStringLiteral("1"));
    w.ui.line_PlayStop->setText(QStringLiteral("100"));
    w.ui.comboBox_PlayTime->setCurrentIndex(playTimeIndex);
    w.ui.Button_VoltPlayRun->click();
}
