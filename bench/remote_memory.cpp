// voltiqon-cli serve's peak memory (VmHWM) under hostile clients, against
// its own idle figure: one line of 64 MiB of queries on the local socket,
// then eight TCP clients flooding at once with over-long lines and lines of
// thousands of queries while they read what comes back. Whatever a client
// sends, the owner may grow by at most 1 MiB for it: the ideal is the idle
// peak plus 1 MiB a client.

#include "privatedev.h"
#include "report.h"
#include "supplyemulator.h"
#include "support/toolprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Each client is allowed 1 MiB of growth, so this count is also the allowance in MiB in the last
// row.
const int floodingClients = 8;
const qint64 hugeLineBytes = 64LL * 1024 * 1024;
// A lower bound for each client: pieces are sent whole, so a flood ends with the first piece that
// reaches or passes it.
const qint64 floodBytesEach = 16LL * 1024 * 1024;

// Takes the kernel's own high-water mark of the process's resident memory, given in KiB, so 20480
// becomes 20.0. The mark does not fall when memory is freed, so a later reading includes
// everything before it. Gives -1 when the status file cannot be opened.
double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+)"));
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024.0;
}

// Takes the port in host byte order and connects over loopback. The caller owns the descriptor and
// closes it; on failure it is closed here and -1 returned.
int connectTcp(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectLocal(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // qstrncpy cuts a path that does not fit and still ends it with a zero byte.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes, produced piece by piece, reading and dropping what comes
// back meanwhile; then reads until the server has been quiet a while.
// Returns the bytes read.
qint64 flood(int fd, const std::function<QByteArray(qint64 at)> &piece, qint64 total)
{
    // Counts the bytes the kernel has taken, which is also the offset handed to piece.
    qint64 sent = 0;
    qint64 read = 0;
    QByteArray pending;
    char buffer[65536];
    for (;;) {
        // The next piece is made only once the last has gone out whole, so the client holds one
        // piece at a time. With a total of 0 piece is not called at all, and may be empty.
        if (pending.isEmpty() && sent < total)
            pending = piece(sent);
        // POLLOUT is asked for only while something is left to send. An idle socket is nearly
        // always writable, so otherwise poll would return at once and the quiet time below would
        // never run out.
        pollfd ready = {fd, short(POLLIN | (pending.isEmpty() ? 0 : POLLOUT)), 0};
        // With everything sent, half a second without a byte counts as the end of the answers.
        // While bytes are pending, a server that neither reads nor answers for 5 s ends the flood.
        if (::poll(&ready, 1, pending.isEmpty() ? 500 : 5000) <= 0)
            break;
        // Answers are drained in the same loop as the sending. A client that only sent could leave
        // the server stuck on a full output buffer, and both sides would wait.
        if (ready.revents & POLLIN) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                break;
            read += got;
        }
        if ((ready.revents & POLLOUT) && !pending.isEmpty()) {
            // MSG_NOSIGNAL turns a connection closed by the server into an error here; the default
            // SIGPIPE would end the whole benchmark.
            const ssize_t put = ::send(fd, pending.constData(), size_t(pending.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put < 0 && errno != EAGAIN)
                break;
            if (put > 0) {
                // A send may take only part of the piece; the rest stays pending for the next
                // round.
                pending.remove(0, int(put));
                sent += put;
            }
        }
        if (ready.revents & (POLLERR | POLLHUP))
            break;
    }
    return read;
}

} // namespace

int main(int argc, char *argv[])
{
    enterPrivateDev(argc, argv);
    QCoreApplication application(argc, argv);
    QTextStream err(stderr);

    EmulatorOptions options;
    options.pacing = false;
    SupplyEmulator emulator(options);
    if (!emulator.start() || !emulator.linkAs("/dev/korad")) {
        err << "cannot start the supply emulator\n";
        return 1;
    }

    ToolProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free one; serve's first line tells which.
    serve.start(QCoreApplication::applicationDirPath() + QStringLiteral("/voltiqon-cli"),
                {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    // Waits for a whole line, not just some bytes. If serve exits or stays silent for 10 s, the
    // match below fails on what was read.
    while (!serve.canReadLine() && serve.waitForReadyRead(10000)) { }
    const QRegularExpressionMatch listening
        = QRegularExpression(QStringLiteral("^Serving on 127\\.0\\.0\\.1:(\\d+) and (/\\S+)"))
              .match(QString::fromUtf8(serve.readLine()));
    if (!listening.hasMatch()) {
        err << "voltiqon-cli serve did not start with a local socket\n";
        return 1;
    }
    const auto port = static_cast<quint16>(listening.captured(1).toUInt());
    const QString path = listening.captured(2);
    const qint64 pid = serve.processId();

    // Idle: served one client its answer.
    {
        const int fd = connectTcp(port);
        // With a total of 0 flood sends nothing and only collects the answer to the query, until
        // 500 ms pass without a byte.
        if (fd < 0 || ::send(fd, "*IDN?\n", 6, MSG_NOSIGNAL) != 6 || flood(fd, {}, 0) <= 0) {
            err << "no answer from voltiqon-cli serve\n";
            return 1;
        }
        ::close(fd);
    }
    // Read after one served client, so that what a first connection costs belongs to the baseline,
    // and before the floods, because the peak cannot come down again.
    const double idle = peakMiB(pid);
    reportRow(QStringLiteral("serve's peak memory, idle (MiB)"), idle, idle, QStringLiteral("MiB"), 1);

    int wrong = 0;
    {
        const int fd = connectLocal(path);
        const QByteArray queries = QByteArray("?;").repeated(32 * 1024);
        // Each piece is 64 KiB without a line end, so 1024 of them make the 64 MiB. At exactly
        // that offset the line feed follows, which is the one byte added to the total.
        const qint64 read = flood(
            fd, [&](qint64 at) { return at < hugeLineBytes ? queries : QByteArray("\n"); }, hugeLineBytes + 1);
        // One no-number and its LF.
        if (read != 8) {
            err << "the huge line got " << read << " bytes back\n";
            ++wrong;
        }
        ::close(fd);
    }
    reportRow(QStringLiteral("serve's peak memory after one 64 MiB line of queries (MiB)"), peakMiB(pid), idle + 1.0,
              QStringLiteral("MiB"), 1);

    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < floodingClients; ++n) {
        // n is captured by value, since the loop changes it while the threads start; the rest by
        // reference, which holds because main joins them before those variables go.
        threads.emplace_back([&, n] {
            const int fd = connectTcp(port);
            if (fd < 0) {
                ++failed;
                return;
            }
            // Over-long lines and lines of thousands of queries, in turn.
            const QByteArray overLong = QByteArray("?;").repeated(512 * 1024) + '\n';
            QByteArray manyQueries;
            // Stops at 4092 bytes, which is 2046 queries; with the line feed a line has 4093
            // bytes, just under 4096. The 64 lines together are 261952 bytes.
            while (manyQueries.size() + 4 < 4096)
                manyQueries += "?;";
            manyQueries = (manyQueries + '\n').repeated(64);
            // The kind changes with each MiB sent, and odd clients start with the other kind, so
            // both reach the server at once. Client 0 sends one over-long line of 1 MiB and a
            // byte, then five blocks of many queries until it passes 2 MiB, then an over-long line
            // again.
            flood(
                fd, [&](qint64 at) { return ((at / 1024 / 1024) + n) % 2 == 0 ? overLong : manyQueries; },
                floodBytesEach);
            ::close(fd);
        });
    }
    // The peak is read after all clients have ended, and failed is final by then.
    for (std::thread &thread : threads)
        thread.join();
    reportRow(QStringLiteral("serve's peak memory after 8 TCP clients flooding 16 MiB each (MiB)"), peakMiB(pid),
              idle + floodingClients, QStringLiteral("MiB"), 1);

    ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    serve.waitForFinished(5000);
    if (wrong + failed > 0)
        err << "a flood did not get the answers it should\n";
    // Only the connections and the huge line's answer decide the exit code; the memory rows are
    // reported, not judged.
    return wrong + failed > 0 ? 1 : 0;
}
