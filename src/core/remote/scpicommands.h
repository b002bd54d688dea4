// The instrument server's one table of commands: each entry its header, its
// parameter, and the calls its set and query forms drive. The parser matches
// every command a client sends against this table and nothing else.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class ScpiErrorQueue;
class ScpiInstrument;
class ScpiStatusRegisters;

// What a command's call may reach: the supply, and the client's own errors
// and status registers.
struct ScpiContext
{
    ScpiInstrument &instrument;
    ScpiErrorQueue &errors;
    ScpiStatusRegisters &status;
    const QString &version;
};

// The kind of value a set form takes. Numbers are checked against 0 and the
// limit the instrument gives for their unit before any call; masks against
// the width of their register. A recall's memory is checked as any memory,
// and refused while the instrument allows no recall.
enum class ScpiParameter { None, Volts, Amps, Boolean, Memory, Recall, ByteMask, RegisterMask };

// What a query form may carry; anything else is refused before the call.
enum class ScpiQueryParameter {
    None,
    // MIN, MAX or DEF: answered with that value of the set form's range, as
    // it stands now, without asking the supply.
    Bound,
    // A measuring range (a number of the unit, MIN, MAX or DEF): taken and
    // left aside, as the supply has one range.
    VoltsRange,
    AmpsRange,
    WattsRange,
};

// What a query answers when it fails: a number query the value that stands
// for no number, a string query the empty string.
enum class ScpiResponse { Number, String };

// The lowest and highest memory the supply keeps.
inline constexpr int FirstMemory = 1;
inline constexpr int LastMemory = 5;

enum class ScpiHeaderForm {
    // A SCPI header: nodes in long or short form, any case, optional nodes in
    // brackets ("[SOURce:]VOLTage[:LEVel]"), or a common command ("*IDN").
    // A node marked "#" takes the channel suffix 1 of a single-channel
    // instrument ("SOURce#", written "SOUR1"); another number is out of
    // range.
    Tree,
    // One of the supply's own commands, exactly as the supply spells it,
    // with its value written straight after it ("VSET1:" 5.00, "OUT" 1,
    // "SAV" 3), or a request ending in "?" that takes nothing ("VOUT1?").
    Supply,
};

// False: the supply did not answer.
using ScpiSet = bool (*)(ScpiContext &context, double value);
// Nothing: no answer to give (the supply did not answer).
using ScpiQuery = std::optional<QByteArray> (*)(ScpiContext &context);

struct ScpiCommand
{
    const char *header;
    ScpiHeaderForm form;
    ScpiParameter parameter;
    // A set that changes the supply; refused while the instrument locks sets.
    bool changesSupply;
    ScpiSet set;     // nullptr: no set form
    ScpiQuery query; // nullptr: no query form
    ScpiQueryParameter queryParameter = ScpiQueryParameter::None;
    ScpiResponse response = ScpiResponse::Number;
};

const std::vector<ScpiCommand> &scpiCommands();

enum class ScpiHeaderMatch { No, Yes, SuffixOutOfRange };

// Whether the nodes a client wrote (without colons or "?", any case) name the
// Tree header pattern: each node its long form or its short form (the long
// form's capitals), optional nodes left out or not, a suffix where the
// pattern takes one. SuffixOutOfRange: they would, but for a suffix other
// than 1.
ScpiHeaderMatch scpiHeaderMatch(const char *pattern, const QList<QByteArray> &nodes);
