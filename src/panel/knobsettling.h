// Keeps a knob's own signals off the supply while the window moves the knob
// itself: a new scale, or a value the supply already has. On every way out
// the flag is left as it was found, so guards may nest.
#pragma once

class KnobSettling
{
public:
    explicit KnobSettling(bool &flag)
        : flag(flag)
        , wasSet(flag)
    {
        flag = true;
    }
    ~KnobSettling() { flag = wasSet; }
    KnobSettling(const KnobSettling &) = delete;
    KnobSettling &operator=(const KnobSettling &) = delete;

private:
    bool &flag;
    const bool wasSet;
};
