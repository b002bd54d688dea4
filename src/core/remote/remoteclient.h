// One client of the instrument server: its socket, its own parser (its own
// errors), and the lines it sent that wait for their turn on the line.
//
// Lines are taken from the socket only while few wait, so a client that
// floods stops being read and the operating system holds it back; a line
// too long to keep is skipped up to its LF without being buffered.
#pragma once

#include "core/remote/scpiparser.h"

#include <QByteArray>
#include <QPointer>
#include <QQueue>

#include <functional>
#include <memory>

class QIODevice;
class ScpiInstrument;

class RemoteClient
{
public:
    // Whole lines kept waiting per client; the rest stays in the socket.
    static constexpr int MaxQueuedLines = 16;
    // What the socket's own buffer may hold before it stops reading.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    enum class Transport { Local, Tcp };

    // abort closes the socket at once, without waiting for what it has to
    // write.
    RemoteClient(QIODevice *socket, Transport transport, std::function<void()> abort, ScpiInstrument &instrument,
                 const QString &version);

    Transport transport() const { return kind; }
    // Null once the socket is gone.
    QIODevice *socket() const { return device.data(); }
    void abort();

    // Takes whole lines from what the socket holds, while few wait.
    void readLines();
    bool hasLine() const { return underWay || !lines.isEmpty(); }
    // A line in three parts, so that its answer can be made on the thread
    // that owns the supply's line: taken on the socket's thread; answered by
    // the parser (which may wait on the supply's line) one command per turn,
    // so that the owner's own work and other clients wait for one command,
    // not for a whole line of them; and once its last command is done, the
    // answer written to this client's own socket on the socket's thread.
    // takeLine gives the line under way until it is done, then the next.
    struct Line
    {
        QByteArray text;
        int overLongQueries = -1; // a line too long to keep: the queries it held
    };
    struct Answer
    {
        Line line;
        bool begun = false;
        ScpiParser::LineRun run;
        QList<QByteArray> responses;
        bool done = false;
    };
    std::shared_ptr<Answer> takeLine();
    // The line's next command; its answer once the last is done.
    void answer(Answer &answer);
    // False when the client lets too many answers wait unread and must be
    // dropped. A line not yet done writes nothing and stays under way.
    bool writeAnswer(const Answer &answer, qint64 maxUnreadReplyBytes);

private:
    // Counts the queries of a line that is not kept, byte by byte, as the
    // parser tells them: a unit (between ";") whose header holds a "?".
    struct QueryCounter
    {
        void feed(const QByteArray &bytes);
        int finish();

        int queries = 0;
        bool started = false;
        bool inHeader = false;
        bool query = false;
    };

    void takeChunk(QByteArray chunk);

    QPointer<QIODevice> device;
    Transport kind;
    std::function<void()> aborter;
    ScpiParser parser;
    QQueue<Line> lines;
    std::shared_ptr<Answer> underWay;
    QByteArray partial;
    bool skipping = false;
    QueryCounter skipped;
};
