// Keeps the live poll off the line for one exchange with the supply, message
// box included. It counts, and saves nothing: however the holds, a play, a
// recording and a log begin and end around one another, the poll's gate is
// always what the rule makes of what runs at that moment.
#pragma once

class PollPaused
{
public:
    explicit PollPaused(int &holds)
        : holds(holds)
    {
        ++holds;
    }
    ~PollPaused() { --holds; }
    PollPaused(const PollPaused &) = delete;
    PollPaused &operator=(const PollPaused &) = delete;

private:
    int &holds;
};
