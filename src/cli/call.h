// voltiqon-cli: what one command carries from its words to its exit status,
// and the ways it says a failure.
#pragma once

#include "cli/serve.h"
#include "core/remote/listenaddress.h"
#include "core/sequences/logfile.h"
#include "core/sequences/stopconditions.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTextStream;
class RemoteLink;
class SerialHandler;
class SupplyLink;

namespace cli {

// What one command has: its words, what it prepared before the port was
// opened, the link once open, and where to write.
struct Call
{
    Call(QTextStream &out, QTextStream &err)
        : out(out)
        , err(err)
    { }

    QString name;
    QString port;
    QStringList arguments;
    QMap<QString, QString> options;
    QTextStream &out;
    QTextStream &err;
    SupplyLink *link = nullptr;
    // The port itself, when this call holds it.
    SerialHandler *direct = nullptr;
    // The owner of the port, when this call goes through one, and how the
    // user named it.
    RemoteLink *remote = nullptr;
    QString ownerName;
    // play: the sequence file's text, read once.
    QByteArray input;
    // log: where its rows go, and what ends it.
    std::unique_ptr<LogWriter> writer;
    StopConditions stops;
    // serve: where it listens on TCP, and its web page.
    ListenAddress listen;
    WebOptions web;

    int fail(int status, const QString &what) const;
    int usageError(const QString &what) const;
    int wrongArguments() const;
    int noAnswer() const;
    // A reply came, but no reading of the request: another form, a part.
    int noReading() const;
    // A set the owner of the port refused sends nothing: one above what it
    // allows now is out of range, one while it plays or records a refusal.
    // Nothing when the set was not refused that way.
    std::optional<int> refused(const QString &set) const;
    int cannotWrite(const QString &what, const QString &reason) const;
};

// Whole milliseconds from `least` up to a day; the fallback when the option is not given.
bool millisecondsOf(const Call &call, const char *option, int least, int fallback, int *ms);

} // namespace cli
