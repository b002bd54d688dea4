// A main window on the emulated supply, driven the way the slots drive it;
// the window tests and the benchmarks share it.
#pragma once

#include "support/emulatedsupply.h"

#include <memory>

class hmi;

class WindowBench
{
public:
    // The live poll's timer is stopped, so that nothing but what a test does
    // reaches the supply; tests of the poll start it again.
    explicit WindowBench(const EmulatorOptions &options = EmulatedSupply::fastOptions());
    ~WindowBench();

    // Plugs the supply in as "korad" and presses Connect on port 1; the
    // transcript then starts after the connect's identity request.
    bool connect();
    // Connected, the emulator driving its load (EmulatedSupply::driveLoad),
    // the ranges left as they are (no automatic range on the first reading)
    // and the live poll running: the window as a user sees it at work.
    bool connectPolling(double volts, double limitAmps = 5.0);

    EmulatedSupply supply;
    std::unique_ptr<hmi> window;
};
