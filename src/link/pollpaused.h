// Keeps the live poll off the line for one exchange with the supply, message
// box included. On every way out the poll's gate is left as it was found: a
// recording or a play that closed it keeps it closed.
#pragma once

class PollPaused
{
public:
    explicit PollPaused(bool &gate)
        : gate(gate)
        , wasOpen(gate)
    {
        gate = false;
    }
    ~PollPaused() { gate = wasOpen; }
    PollPaused(const PollPaused &) = delete;
    PollPaused &operator=(const PollPaused &) = delete;

private:
    bool &gate;
    const bool wasOpen;
};
