// One client's side of the instrument server's language: each line the client
// sends becomes the calls of the command table and the line the client reads
// back. One parser per client, as each client has its own errors.
#pragma once

#include "core/remote/scpierrorqueue.h"
#include "core/remote/scpistatusregisters.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ScpiInstrument;
struct ScpiCommand;

class ScpiParser
{
public:
    // A longer line is refused whole: nothing in it is called.
    static constexpr int MaxLineLength = 4096;

    ScpiParser(ScpiInstrument &instrument, QString version);

    // A line under way: the commands it holds, handled one at a time so
    // that whoever shares the supply's line waits for one command of it,
    // not for all of them.
    class LineRun
    {
    public:
        bool done() const { return next >= units.size(); }

    private:
        friend class ScpiParser;
        QList<QByteArray> units;
        int next = 0;
        QList<QByteArray> path; // where a command after ";" goes on
        QList<QByteArray> responses;
        bool failed = false;
    };

    // One line as received, without its LF (a CR before the LF, as VISA
    // clients send, is allowed). The answer: one response line without its
    // LF when the line holds a query, the responses of its queries joined by
    // ";" in their order; no line when it holds none. A query that fails
    // answers 9.91E37, a string query "". After the first error nothing
    // more in the line is called, and only that error is queued.
    QList<QByteArray> handleLine(const QByteArray &line);
    // handleLine in steps: beginLine checks the line as a whole, each
    // handleNext calls at most one of its commands, answerOf gives the
    // answer once the run is done.
    LineRun beginLine(QByteArray line);
    void handleNext(LineRun &run);
    static QList<QByteArray> answerOf(const LineRun &run);
    // A line too long to be kept whole, refused as handleLine refuses it:
    // nothing called, and one no-number answer when the part of it that was
    // kept asked something, so that a client waiting for it does not hang.
    // However many queries the rest held, the answer is one line of one
    // value: it is never made longer than what was kept.
    QList<QByteArray> refuseOverLongLine(bool asked);

    ScpiErrorQueue &errors() { return errorQueue; }
    ScpiStatusRegisters &status() { return statusRegisters; }

private:
    struct Outcome
    {
        int error = 0;
        QByteArray response;
    };
    // The command a unit names, or the error that it names none.
    struct Match
    {
        const ScpiCommand *command = nullptr;
        bool query = false;
        QByteArray parameter;
        int error = 0;
    };

    void passOver(LineRun &run);
    static Match match(const QByteArray &unit, QList<QByteArray> &path);
    Outcome run(const ScpiCommand &command, bool query, const QByteArray &parameter);
    Outcome queryParameter(const ScpiCommand &command, const QByteArray &parameter, bool *answered);
    Outcome parameterValue(const ScpiCommand &command, const QByteArray &parameter, double *value);

    ScpiInstrument &instrument;
    QString version;
    ScpiErrorQueue errorQueue;
    ScpiStatusRegisters statusRegisters;
};
