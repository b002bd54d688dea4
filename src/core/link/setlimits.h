// What may be set now: the most a set may send to the unit on the line. The
// ratings of the identified unit; while none is identified, the lowest
// ratings of the family, which no unit of it is harmed by. The knobs and
// their captions, the presets, the player, ReadData, the stop conditions and
// the command-line tool all hold a value against it, as the link does before
// it sends.
#pragma once

class SupplyLink;

struct SetLimits
{
    double volts;
    double amps;
};

SetLimits setLimitsNow(const SupplyLink &link);

// A value that may be set: a number from 0 to the limit; not a number is none.
bool withinLimit(double value, double limit);
