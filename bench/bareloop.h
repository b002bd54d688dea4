// A reference for the CPU rows: the least a program can spend on a log at
// "max" over this line. A thread of its own asks an emulator of its own for
// the voltage and the current, back to back, the way the link does (empty the
// input, write the request, wait for the first byte, rest for the rest of the
// reply) and nothing else: no parsing, no file, no window. The machine's
// other work (a virtual machine's host above all, which the guest does not
// see) slows every wake-up; run beside the program, the loop shows what of a
// CPU figure is the machine's and what is the program's.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

class SupplyEmulator;

class BareLoop
{
public:
    // The loop's thread, as /proc shows it; the program's CPU leaves it out.
    static constexpr char threadName[] = "bare-loop";

    BareLoop();
    ~BareLoop();
    BareLoop(const BareLoop &) = delete;
    BareLoop &operator=(const BareLoop &) = delete;

    // False when its emulator or terminal cannot be had.
    bool start();
    // The CPU of the loop's thread so far, in ms.
    double cpuMs() const;

private:
    void run(int fd);

    std::unique_ptr<SupplyEmulator> emulator;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<long long> cpuNs{0};
};
