// voltiqon-cli: the supply from scripts, with the same link and the same
// rules as the window.
#pragma once

class QStringList;
class QTextStream;

namespace cli {

// Exit statuses, as the manual page lists them.
enum Status {
    Done = 0,
    NotConfirmed = 1, // the supply refused or did not confirm a set
    UsageError = 2,   // bad arguments or a value out of range: nothing was sent
    PortFailed = 3,   // the port cannot be opened
    NoAnswer = 4,     // the supply did not answer
    CannotWrite = 5,  // a file or the output cannot be written
};

// Runs one command line (without the program's name); results go to out, a
// failure to err as one line. An out that could not be written gives
// CannotWrite, whatever the command did.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

// One line on err when the session's runtime folder is there but not the
// user's alone, so that a missing owner's socket or line memory is explained.
void sayRuntimeFolderRefused(QTextStream &err);

} // namespace cli
