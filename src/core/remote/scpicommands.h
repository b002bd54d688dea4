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

// What a command's call may reach: the supply, and the client's own errors.
struct ScpiContext
{
    ScpiInstrument &instrument;
    ScpiErrorQueue &errors;
    const QString &version;
};

// The kind of value a set form takes. Numbers are checked against 0 and the
// limit the instrument gives for their unit before any call.
// A recall's memory is checked as any memory, and refused while the
// instrument allows no recall.
enum class ScpiParameter { None, Volts, Amps, Boolean, Memory, Recall };

// The lowest and highest memory the supply keeps.
inline constexpr int FirstMemory = 1;
inline constexpr int LastMemory = 5;

enum class ScpiHeaderForm {
    // A SCPI header: nodes in long or short form, any case, optional nodes in
    // brackets ("[SOURce:]VOLTage[:LEVel]"), or a common command ("*IDN").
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
};

const std::vector<ScpiCommand> &scpiCommands();

// Whether the nodes a client wrote (without colons or "?", any case) name the
// Tree header pattern: each node its long form or its short form (the long
// form's capitals), optional nodes left out or not.
bool scpiHeaderMatches(const char *pattern, const QList<QByteArray> &nodes);
