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
    bool hasLine() const { return !lines.isEmpty(); }
    // A waiting line in three parts, so that its answer can be made on the
    // thread that owns the supply's line: the line taken on the socket's
    // thread; answered by the parser (which may wait on the supply's line),
    // one line of the client at a time; the answer written to this client's
    // own socket on the socket's thread, false when the client lets too many
    // answers wait unread and must be dropped.
    struct Line
    {
        QByteArray text;
        int overLongQueries = -1; // a line too long to keep: the queries it held
    };
    struct Answer
    {
        Line line;
        QList<QByteArray> responses;
    };
    Answer takeLine();
    void answer(Answer &answer);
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
    QByteArray partial;
    bool skipping = false;
    QueryCounter skipped;
};
