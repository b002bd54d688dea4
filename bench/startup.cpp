// Start-up and Quit of the program against a bare Qt + Qwt window of the same
// size: the time from process start to the first painted frame, the resident
// memory then, and the time from pressing Quit until the window is gone (two
// full saves of the settings), also while other writes keep the disk busy,
// where every write of the settings file waits for the disk. Medians of 15
// runs.
//
// Run without arguments; it starts itself as a child for every sample, each on
// a fresh settings folder.

#include "report.h"
#include "shell/hmi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <qwt_knob.h>
#include <qwt_plot.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int samples = 15;

// Resident memory of this process in KiB, from /proc.
long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Reports the first paint of a window, with the memory then, on standard output.
class FirstFrame : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            std::printf("shown %ld\n", residentKib());
            std::fflush(stdout);
            QTimer::singleShot(0, [] { QCoreApplication::instance()->setProperty("painted", true); });
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

std::unique_ptr<QMainWindow> bareWindow()
{
    auto window = std::make_unique<QMainWindow>();
    window->resize(752, 580);
    auto *central = new QWidget(window.get());
    window->setCentralWidget(central);
    (new QwtKnob(central))->setGeometry(35, 35, 250, 250);
    (new QwtPlot(central))->setGeometry(300, 35, 400, 300);
    return window;
}

int child(const QString &variant, int argc, char **argv)
{
    QApplication application(argc, argv);
    std::unique_ptr<QMainWindow> window;
    if (variant == QLatin1String("voltiqon"))
        window = std::make_unique<hmi>();
    else
        window = bareWindow();
    FirstFrame frame;
    window->installEventFilter(&frame);
    window->show();

    QElapsedTimer quitClock;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!frame.seen)
            return;
        poll.stop();
        quitClock.start();
        if (auto *main = dynamic_cast<hmi *>(window.get()))
            main->ui.Button_Quit->click();
        else
            window->close();
    });
    poll.start(20);
    const int code = application.exec();
    window.reset();
    std::printf("quit %lld\n", static_cast<long long>(quitClock.nsecsElapsed() / 1000));
    return code;
}

// Keeps the disk under a folder busy while it lives, as a backup or a build
// beside the program does: writes of 1 MiB into a file of its own, each flushed
// to the disk, over the same 64 MiB again and again.
class BusyDisk
{
public:
    explicit BusyDisk(const QString &folder)
        : path(QFile::encodeName(folder + QStringLiteral("/busy.bin")))
        , worker([this] { run(); })
    { }
    ~BusyDisk()
    {
        done = true;
        worker.join();
        ::unlink(path.constData());
    }

private:
    void run()
    {
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0)
            return;
        const std::vector<char> chunk(1 << 20, 'x');
        const off_t span = 64 << 20;
        for (off_t at = 0; !done; at = (at + static_cast<off_t>(chunk.size())) % span) {
            if (::pwrite(file, chunk.data(), chunk.size(), at) < 0)
                break;
            ::fdatasync(file);
        }
        ::close(file);
    }

    const QByteArray path;
    std::atomic<bool> done{false};
    std::thread worker;
};

struct Sample
{
    double startMs;
    double quitMs;
    double residentMib;
};

Sample measure(const QString &variant, bool busyDisk)
{
    QTemporaryDir stand;
    std::unique_ptr<BusyDisk> load;
    if (busyDisk)
        load = std::make_unique<BusyDisk>(stand.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), stand.path());
    if (!environment.contains(QStringLiteral("DISPLAY")) && !environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(stand.path());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), variant});
    Sample sample{-1, -1, -1};
    QByteArray output;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(5);
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("shown ") && sample.startMs < 0) {
                sample.startMs = clock.nsecsElapsed() / 1e6;
                sample.residentMib = line.mid(6).toLong() / 1024.0;
            } else if (line.startsWith("quit "))
                sample.quitMs = line.mid(5).toLongLong() / 1000.0;
        }
        if (process.state() == QProcess::NotRunning && !process.canReadLine())
            break;
    }
    process.waitForFinished();
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLatin1(argv[2]), argc, argv);

    QCoreApplication application(argc, argv);
    std::vector<double> start[2], quit[2], resident[2], busyQuit[2];
    const QString variants[2] = {QStringLiteral("voltiqon"), QStringLiteral("bare")};
    for (int i = 0; i < samples; ++i) {
        for (int v = 0; v < 2; ++v) {
            const Sample sample = measure(variants[v], false);
            start[v].push_back(sample.startMs);
            quit[v].push_back(sample.quitMs);
            resident[v].push_back(sample.residentMib);
            busyQuit[v].push_back(measure(variants[v], true).quitMs);
        }
    }
    const QString where = qEnvironmentVariableIsSet("DISPLAY") ? QStringLiteral("X") : QStringLiteral("offscreen");
    reportRow(QStringLiteral("start to first frame (%1; ideal: bare Qt + Qwt window)").arg(where), median(start[0]),
              median(start[1]), QStringLiteral("ms"), 1);
    reportRow(QStringLiteral("Quit until the window is gone (ideal: bare window)"), median(quit[0]), median(quit[1]),
              QStringLiteral("ms"), 1);
    reportRow(QStringLiteral("Quit until the window is gone, disk busy (ideal: bare window, disk busy)"),
              median(busyQuit[0]), median(busyQuit[1]), QStringLiteral("ms"), 1);
    reportRow(QStringLiteral("resident memory at first frame (ideal: bare window)"), median(resident[0]),
              median(resident[1]), QStringLiteral("MiB"), 1);
    return 0;
}
