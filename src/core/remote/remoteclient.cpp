#include "core/remote/remoteclient.h"

#include "core/remote/httprequest.h"
#include "core/remote/socketsender.h"

#include <QIODevice>

#include <utility>

namespace {

// A CR may stand before the LF, so a line of the longest length may hold one
// byte more until its end shows.
constexpr int longestKept = ScpiParser::MaxLineLength + 1;

} // namespace

RemoteClient::RemoteClient(QIODevice *socket, Transport transport, std::function<void()> abort,
                           std::unique_ptr<SocketSender> sender, ScpiInstrument &instrument, const QString &version)
    : device(socket)
    , kind(transport)
    , aborter(std::move(abort))
    , out(std::move(sender))
    , parser(instrument, version)
{ }

RemoteClient::~RemoteClient() = default;

void RemoteClient::abort()
{
    if (device)
        aborter();
    out->close();
}

void RemoteClient::readLines()
{
    if (beingClosed || browser) {
        // Read so that the peer is never held back, and its close comes.
        while (device && device->bytesAvailable() > 0 && !device->read(ReadBufferBytes).isEmpty()) { }
        return;
    }
    while (device && !browser && lines.size() < MaxQueuedLines && device->bytesAvailable() > 0) {
        const QByteArray chunk = device->readLine(longestKept + 1);
        if (chunk.isEmpty())
            break;
        takeChunk(chunk);
    }
}

void RemoteClient::takeChunk(QByteArray chunk)
{
    const bool lineEnds = chunk.endsWith('\n');
    if (lineEnds)
        chunk.chop(1);
    if (!skipping) {
        partial += chunk;
        if (partial.size() > longestKept) {
            // Only what was kept is looked at: the rest of the line is
            // neither kept nor counted, however long it runs.
            if (looksLikeHttp(partial)) {
                browser = true;
                lines.clear();
                return;
            }
            skipping = true;
            skippedAsks = partial.left(ScpiParser::MaxLineLength).contains('?');
            partial = QByteArray();
        }
    }
    if (!lineEnds)
        return;
    Line line;
    if (skipping) {
        line.overLong = true;
        line.overLongAsks = skippedAsks;
    } else {
        line.text = partial;
    }
    skipping = false;
    partial = QByteArray();
    enqueue(line);
}

void RemoteClient::enqueue(const Line &line)
{
    if (!line.overLong && looksLikeHttp(line.text)) {
        browser = true;
        lines.clear();
        return;
    }
    lines.enqueue(line);
}

void RemoteClient::endInput()
{
    if (ended)
        return;
    ended = true;
    // What the socket held when the end came stays readable, though no
    // readyRead says so any more: the turns take it, a few lines at a time.
    readLines();
}

void RemoteClient::closeWith(const QByteArray &line)
{
    if (beingClosed)
        return;
    beingClosed = true;
    lines.clear();
    partial = QByteArray();
    out->send(line + '\n');
    out->finish();
    readLines();
}

std::shared_ptr<RemoteClient::Answer> RemoteClient::takeLine()
{
    if (!underWay && !lines.isEmpty()) {
        underWay = std::make_shared<Answer>();
        underWay->line = lines.dequeue();
    }
    return underWay;
}

void RemoteClient::answer(Answer &made)
{
    if (made.line.overLong) {
        made.responses = parser.refuseOverLongLine(made.line.overLongAsks);
        made.done = true;
        return;
    }
    if (!made.begun) {
        made.run = parser.beginLine(made.line.text);
        made.begun = true;
    }
    parser.handleNext(made.run);
    made.done = made.run.done();
    if (made.done)
        made.responses = ScpiParser::answerOf(made.run);
}

bool RemoteClient::writeAnswer(const Answer &made, qint64 maxUnreadReplyBytes)
{
    if (!made.done)
        return true;
    underWay.reset();
    if (beingClosed)
        return true;
    QByteArray bytes;
    for (const QByteArray &response : made.responses)
        bytes += response + '\n';
    // Out now, not once the event loop comes round: where the next command
    // runs on this thread, the answer would wait for that command too.
    if (!bytes.isEmpty() && !out->send(bytes))
        return false;
    return out->waiting() < maxUnreadReplyBytes;
}
