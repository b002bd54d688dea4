// One client of the instrument server: its socket, its own parser (its own
// errors), and the lines it sent that wait for their turn on the line.
//
// Lines are taken from the socket only while few wait, so a client that
// floods stops being read and the operating system holds it back; a line
// too long to keep is skipped up to its LF without being kept. A client
// that ends its sending side still has every line it sent before answered.
// A line in the shape of a browser's request marks the client as one that
// must be closed before anything more of it runs.
#pragma once

#include "core/remote/scpiparser.h"

#include <QByteArray>
#include <QPointer>
#include <QQueue>

#include <functional>
#include <memory>

class QIODevice;
class ScpiInstrument;
class SocketSender;

class RemoteClient
{
public:
    // Whole lines kept waiting per client; the rest stays in the socket.
    static constexpr int MaxQueuedLines = 16;
    // What the socket's own buffer may hold before it stops reading.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    enum class Transport { Local, Tcp };

    // abort closes the socket at once, without waiting for what it has to
    // write. Answers go out through the sender, which the client owns.
    RemoteClient(QIODevice *socket, Transport transport, std::function<void()> abort,
                 std::unique_ptr<SocketSender> sender, ScpiInstrument &instrument, const QString &version);
    ~RemoteClient();

    Transport transport() const { return kind; }
    // Null once the socket is gone.
    QIODevice *socket() const { return device.data(); }
    SocketSender *sender() const { return out.get(); }
    void abort();

    // Takes whole lines from what the socket holds, while few wait; once
    // the client is being closed, what it sends is read and dropped.
    void readLines();
    bool hasLine() const { return underWay || !lines.isEmpty(); }
    // A line looked like a browser's request: nothing more of it may run.
    bool hostile() const { return browser; }
    // The client ended its sending side: what it sent before is still taken
    // and answered, a part of a line after its last LF is not.
    void endInput();
    bool inputEnded() const { return ended; }
    // Tells the client why it is closed and ends the sending side once that
    // is out; nothing of it runs any more.
    void closeWith(const QByteArray &line);
    bool closing() const { return beingClosed; }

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
        bool overLong = false;     // too long to keep: refused whole
        bool overLongAsks = false; // a "?" in the part of it that was kept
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
    // False when the client lets too many answers wait unread, or is gone,
    // and must be dropped. A line not yet done writes nothing and stays
    // under way.
    bool writeAnswer(const Answer &answer, qint64 maxUnreadReplyBytes);

private:
    void takeChunk(QByteArray chunk);
    void enqueue(const Line &line);

    QPointer<QIODevice> device;
    Transport kind;
    std::function<void()> aborter;
    std::unique_ptr<SocketSender> out;
    ScpiParser parser;
    QQueue<Line> lines;
    std::shared_ptr<Answer> underWay;
    QByteArray partial;
    bool skipping = false;
    bool skippedAsks = false;
    bool browser = false;
    bool ended = false;
    bool beingClosed = false;
};
