// voltiqon-cli list: the serial ports the machine has, and the paths given.
#pragma once

class QStringList;
class QTextStream;

namespace cli {

// The words after "list"; the exit status (0 when a port was found, 4 when
// none, 2 for words that do not fit).
int listPorts(const QStringList &words, QTextStream &out, QTextStream &err);

} // namespace cli
