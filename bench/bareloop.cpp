/*
 * start() opens the terminal of its own emulator and hands the descriptor to a thread, which
 * repeats the exchange in run() until the destructor clears the running flag. The thread publishes
 * its CPU time through an atomic, so cpuMs() can be called from another thread meanwhile.
 */
#include "bareloop.h"

#include "supplyemulator.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int replyBytes = 5; // "12.34", "0.500"

long long threadCpuNs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

bool waitReadable(int fd, int ms)
{
    pollfd watched = {fd, POLLIN, 0};
    // tv_nsec must stay below one second: 1000 ms becomes 1 s and 0 ns, 100 ms becomes 100000000
    // ns.
    const timespec timeout = {ms / 1000, (ms % 1000) * 1000000L};
    return ppoll(&watched, 1, &timeout, nullptr) > 0 && (watched.revents & POLLIN);
}

} // namespace

BareLoop::BareLoop() = default;

BareLoop::~BareLoop()
{
    // The loop ends before its emulator stops; a wait already begun can hold the join for about a
    // second.
    running = false;
    if (thread.joinable())
        thread.join();
    if (emulator)
        emulator->stop();
}

bool BareLoop::start()
{
    emulator = std::make_unique<SupplyEmulator>();
    if (!emulator->start())
        return false;
    const int fd = ::open(emulator->terminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios raw = {};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    running = true;
    thread = std::thread([this, fd] {
        pthread_setname_np(pthread_self(), threadName);
        run(fd);
        ::close(fd);
    });
    return true;
}

double BareLoop::cpuMs() const
{
    return cpuNs.load() / 1e6;
}

void BareLoop::run(int fd)
{
    char bytes[64];
    while (running) {
        for (const char *request : {"VOUT1?", "IOUT1?"}) {
            // Leftover bytes would otherwise count towards the next reply.
            while (waitReadable(fd, 0) && ::read(fd, bytes, sizeof bytes) > 0) { }
            if (::write(fd, request, 6) != 6)
                return;
            int got = 0;
            bool rested = false;
            while (running && got < replyBytes) {
                // Silence abandons this reply and moves on to the next request.
                if (!waitReadable(fd, got == 0 ? 1000 : 100))
                    break;
                const ssize_t count = ::read(fd, bytes + got, sizeof bytes - static_cast<size_t>(got));
                if (count > 0)
                    got += static_cast<int>(count);
                if (got > 0 && got < replyBytes && !rested) {
                    rested = true;
                    // With one byte in, this sleeps four byte times, sparing a wake-up for each.
                    usleep(static_cast<useconds_t>((replyBytes - got) * SupplyEmulator::byteTimeMs * 1000));
                }
            }
        }
        cpuNs = threadCpuNs();
    }
}
