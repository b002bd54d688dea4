// Keeps the live poll off the line for one exchange with the supply, message
// box included. It counts, and saves nothing: however the holds, a play, a
// recording and a log begin and end around one another, the poll's gate is
// always what the rule makes of what runs at that moment.
#pragma once

#include "core/link/linehold.h"

class PollPaused
{
public:
    explicit PollPaused(LineHold &hold)
        : hold(hold)
    {
        ++hold.exchangesHeld;
    }
    ~PollPaused() { --hold.exchangesHeld; }
    PollPaused(const PollPaused &) = delete;
    PollPaused &operator=(const PollPaused &) = delete;

private:
    LineHold &hold;
};
