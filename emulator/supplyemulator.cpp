// The terminal plumbing and the line's timing around the supply model: a
// pseudo-terminal, bytes paced at 9600 baud both ways, reply delays, hang-ups
// and replugs, the transcript.
#include "supplyemulator.h"

#include "commandframer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration milliseconds(double ms)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

} // namespace

struct SupplyEmulator::Private
{
    mutable std::mutex mutex;
    std::condition_variable changed;
    SupplyModel model;
    std::vector<TranscriptEntry> transcript;
    std::string received;
    std::function<void(const TranscriptEntry &)> sink;
    std::string terminal;
    std::string link;

    std::thread thread;
    std::atomic<bool> running{false};
    int wake[2] = {-1, -1};
    int master = -1;
    int slave = -1; // our own handle, so the terminal lives on while no client has it open
    bool hangUpRequested = false;
    bool plugInRequested = false;

    Clock::time_point started = Clock::now();
    // Bytes from the client with the time their last bit has crossed the line.
    std::deque<std::pair<char, Clock::time_point>> arriving;
    Clock::time_point lastArrival;
    // Bytes that have crossed the line, being framed into commands.
    CommandFramer framer;
    // Reply bytes with the time they leave.
    std::deque<std::pair<char, Clock::time_point>> outgoing;
    Clock::time_point lastCommandEnd;
    Clock::time_point poweredUp = Clock::now();
    bool anyCommand = false;
    int commandCount = 0;
    bool hangUpWhenFlushed = false;
    int cycleCount = 0;   // commands toward a power cycle
    bool cycling = false; // dark between the power cycle's off and on
    Clock::time_point cycleBackAt;

    bool openTerminal();
    void closeTerminal();
    void pointLink();
    void run();
    void receive(Clock::time_point now);
    void recognise(Clock::time_point now);
    void execute(const CommandFramer::Command &command);
    void reply(const std::string &text, Clock::time_point at, const SupplyModel::Outcome &outcome);
    void sendDue(Clock::time_point now);
    void record(const std::string &command, Clock::time_point at, bool acted);
    void poke() const;
};

bool SupplyEmulator::Private::openTerminal()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0)
        return false;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        closeTerminal();
        return false;
    }
    slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        closeTerminal();
        return false;
    }
    // Raw from the start: no echo of replies back to us, no line editing.
    termios settings{};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    tcsetattr(slave, TCSANOW, &settings);
    terminal = name;
    return true;
}

void SupplyEmulator::Private::closeTerminal()
{
    if (master >= 0)
        ::close(master);
    if (slave >= 0)
        ::close(slave);
    master = slave = -1;
    arriving.clear();
    framer.clear();
    outgoing.clear();
    hangUpWhenFlushed = false;
}

// The link is swapped in one step, so a client never sees it missing while it
// moves to a new terminal.
void SupplyEmulator::Private::pointLink()
{
    if (link.empty())
        return;
    if (master < 0) {
        ::unlink(link.c_str()); // an unplugged adapter's device node is gone
        return;
    }
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(terminal.c_str(), temporary.c_str()) == 0)
        ::rename(temporary.c_str(), link.c_str());
}

void SupplyEmulator::Private::poke() const
{
    if (wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wake[1], &byte, 1);
    }
}

void SupplyEmulator::Private::record(const std::string &command, Clock::time_point at, bool acted)
{
    const double ms = std::chrono::duration<double, std::milli>(at - started).count();
    TranscriptEntry entry{ms, command, acted};
    transcript.push_back(entry);
    if (sink)
        sink(entry);
}

void SupplyEmulator::Private::receive(Clock::time_point now)
{
    char bytes[256];
    for (;;) {
        const ssize_t count = ::read(master, bytes, sizeof bytes);
        if (count <= 0)
            break;
        received.append(bytes, static_cast<std::size_t>(count));
        for (ssize_t i = 0; i < count; ++i) {
            Clock::time_point due = now;
            if (model.options.pacing)
                due = std::max(now, lastArrival) + milliseconds(byteTimeMs);
            lastArrival = due;
            arriving.emplace_back(bytes[i], due);
        }
    }
}

// Hands the bytes that have crossed the line to the framer and acts on every
// command it finds.
void SupplyEmulator::Private::recognise(Clock::time_point now)
{
    while (!arriving.empty() && arriving.front().second <= now) {
        framer.add(arriving.front().first, arriving.front().second);
        arriving.pop_front();
    }
    const bool quiet = arriving.empty() && (framer.empty() || now - framer.lastArrival() >= CommandFramer::silence);
    framer.setLineDialect(model.options.lineDialect);
    for (const CommandFramer::Command &command : framer.take(quiet, now))
        execute(command);
}

void SupplyEmulator::Private::execute(const CommandFramer::Command &command)
{
    const double gapMs
        = anyCommand ? std::chrono::duration<double, std::milli>(command.first - lastCommandEnd).count() : -1.0;
    anyCommand = true;
    lastCommandEnd = command.last;
    // A unit switched off hears nothing; it comes back as the unit it was
    // swapped for, with the settings of a power-on.
    if (cycling) {
        if (command.last < cycleBackAt) {
            record(command.text, command.last, false);
            return;
        }
        cycling = false;
        applyModel(&model.options, model.options.powerCycleInto);
        model.options.powerCycleAfterCommands = 0;
        model.state = SupplyState();
    }
    // A unit of the line dialect ignores a line that is not one command, and
    // a unit still starting up ignores everything.
    if ((model.options.lineDialect && !command.lineEnd)
        || command.last - poweredUp < std::chrono::milliseconds(model.options.startUpMs)) {
        record(command.text, command.last, false);
        return;
    }
    const SupplyModel::Outcome outcome = model.execute(command.text, gapMs);
    record(command.text, command.last, outcome.acted);
    if (model.options.powerCycleAfterCommands > 0 && ++cycleCount >= model.options.powerCycleAfterCommands) {
        cycleCount = 0;
        cycling = true;
        cycleBackAt = command.last + std::chrono::milliseconds(model.options.powerCycleSilentMs);
    }
    // A unit hears a command whole before it answers: without pacing the
    // bytes came at once, and the reply waits for their wire time.
    Clock::time_point heard = command.last;
    if (!model.options.pacing)
        heard += milliseconds(byteTimeMs * double(command.text.size() + (command.lineEnd ? 1 : 0)));
    if (outcome.replies)
        reply(outcome.reply, heard, outcome);
    if (outcome.hangUp)
        hangUpWhenFlushed = true;
}

void SupplyEmulator::Private::reply(const std::string &text, Clock::time_point at, const SupplyModel::Outcome &outcome)
{
    Clock::time_point due = std::max(at, outgoing.empty() ? at : outgoing.back().second);
    due += std::chrono::milliseconds(model.options.replyDelayMs + outcome.lateByMs);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (model.options.pacing)
            due += milliseconds(byteTimeMs);
        if (i == 1)
            due += std::chrono::milliseconds(model.options.stallInReplyMs);
        if (outcome.pauseAt > 0 && i == static_cast<std::size_t>(outcome.pauseAt))
            due += std::chrono::milliseconds(outcome.pauseMs);
        outgoing.emplace_back(text[i], due);
    }
}

void SupplyEmulator::Private::sendDue(Clock::time_point now)
{
    std::string due;
    while (!outgoing.empty() && outgoing.front().second <= now) {
        due.push_back(outgoing.front().first);
        outgoing.pop_front();
    }
    // Without pacing a reply leaves in one piece.
    if (!due.empty()) [[maybe_unused]]
        const auto written = ::write(master, due.data(), due.size());
}

void SupplyEmulator::Private::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (running) {
        if (hangUpRequested) {
            hangUpRequested = false;
            closeTerminal();
            pointLink();
            changed.notify_all();
        }
        if (plugInRequested) {
            plugInRequested = false;
            if (master < 0 && openTerminal()) {
                poweredUp = Clock::now();
                pointLink();
            }
            changed.notify_all();
        }

        Clock::time_point now = Clock::now();
        if (master >= 0) {
            receive(now);
            recognise(now);
            sendDue(now);
            if (hangUpWhenFlushed && outgoing.empty()) {
                closeTerminal();
                pointLink();
                changed.notify_all();
            }
        }

        // Sleep until the next byte is due, a partial command falls silent, a
        // client writes, or another thread pokes us.
        Clock::time_point next = now + std::chrono::milliseconds(100);
        if (!arriving.empty())
            next = std::min(next, arriving.front().second);
        if (!outgoing.empty())
            next = std::min(next, outgoing.front().second);
        if (!framer.empty())
            next = std::min(next, std::max(now, framer.nextDecision()));

        pollfd fds[2] = {{wake[0], POLLIN, 0}, {master, POLLIN, 0}};
        const nfds_t count = master >= 0 ? 2 : 1;
        const auto wait = std::max(Clock::duration::zero(), next - now);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
        lock.unlock();
        ppoll(fds, count, &timeout, nullptr);
        lock.lock();
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) { }
        }
    }
    closeTerminal();
    pointLink();
}

SupplyEmulator::SupplyEmulator(const EmulatorOptions &options)
    : d(std::make_unique<Private>())
{
    d->model.options = options;
    d->model.state.outputOn = options.outputOnAtPowerOn;
}

SupplyEmulator::~SupplyEmulator()
{
    stop();
}

bool SupplyEmulator::start()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->running)
        return true;
    if (::pipe2(d->wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    if (!d->openTerminal())
        return false;
    d->started = d->poweredUp = Clock::now();
    d->running = true;
    d->thread = std::thread([this] {
        // Named, so that a benchmark can leave the stand-in's own work out of
        // the CPU it counts for the program.
        pthread_setname_np(pthread_self(), threadName);
        d->run();
    });
    return true;
}

void SupplyEmulator::stop()
{
    if (!d->running)
        return;
    d->running = false;
    d->poke();
    d->thread.join();
    ::close(d->wake[0]);
    ::close(d->wake[1]);
    d->wake[0] = d->wake[1] = -1;
}

double SupplyEmulator::elapsedMs() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return std::chrono::duration<double, std::milli>(Clock::now() - d->started).count();
}

std::string SupplyEmulator::terminalPath() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->terminal;
}

bool SupplyEmulator::linkAs(const std::string &path)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->link = path;
    d->pointLink();
    char target[256];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
    return size > 0 && std::string(target, static_cast<std::size_t>(size)) == d->terminal;
}

void SupplyEmulator::hangUp()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->hangUpRequested = true;
    d->poke();
    d->changed.wait_for(lock, std::chrono::seconds(2), [this] { return d->master < 0; });
}

bool SupplyEmulator::plugIn()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->plugInRequested = true;
    d->poke();
    return d->changed.wait_for(lock, std::chrono::seconds(2), [this] { return d->master >= 0; });
}

bool SupplyEmulator::pluggedIn() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->master >= 0;
}

void SupplyEmulator::setOptions(const EmulatorOptions &options)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->model.options = options;
}

EmulatorOptions SupplyEmulator::options() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->model.options;
}

SupplyState SupplyEmulator::state() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->model.state;
}

void SupplyEmulator::setState(const SupplyState &state)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->model.state = state;
}

double SupplyEmulator::outputVoltage() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->model.voltageOut();
}

double SupplyEmulator::outputCurrent() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->model.currentOut();
}

std::vector<TranscriptEntry> SupplyEmulator::transcript() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->transcript;
}

std::vector<std::string> SupplyEmulator::commands() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<std::string> acted;
    for (const TranscriptEntry &entry : d->transcript) {
        if (entry.acted)
            acted.push_back(entry.command);
    }
    return acted;
}

void SupplyEmulator::clearTranscript()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->transcript.clear();
    d->received.clear();
}

std::string SupplyEmulator::receivedBytes() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->received;
}

void SupplyEmulator::setTranscriptSink(std::function<void(const TranscriptEntry &)> sink)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->sink = std::move(sink);
}
