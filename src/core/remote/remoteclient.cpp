#include "core/remote/remoteclient.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <QLocalSocket>

#include <utility>

namespace {

// A CR may stand before the LF, so a line of the longest length may hold one
// byte more until its end shows.
constexpr int longestKept = ScpiParser::MaxLineLength + 1;

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

RemoteClient::RemoteClient(QIODevice *socket, Transport transport, std::function<void()> abort,
                           ScpiInstrument &instrument, const QString &version)
    : device(socket)
    , kind(transport)
    , aborter(std::move(abort))
    , parser(instrument, version)
{ }

void RemoteClient::abort()
{
    if (device)
        aborter();
}

void RemoteClient::readLines()
{
    while (device && lines.size() < MaxQueuedLines && device->bytesAvailable() > 0) {
        const QByteArray chunk = device->readLine(longestKept + 1);
        if (chunk.isEmpty())
            break;
        takeChunk(chunk);
    }
}

void RemoteClient::takeChunk(QByteArray chunk)
{
    const bool ended = chunk.endsWith('\n');
    if (ended)
        chunk.chop(1);
    if (skipping) {
        skipped.feed(chunk);
    } else {
        partial += chunk;
        if (partial.size() > longestKept) {
            skipping = true;
            skipped = QueryCounter();
            skipped.feed(partial);
            partial = QByteArray();
        }
    }
    if (!ended)
        return;
    if (skipping)
        lines.enqueue({QByteArray(), skipped.finish()});
    else
        lines.enqueue({partial, -1});
    skipping = false;
    partial = QByteArray();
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
    if (made.line.overLongQueries >= 0) {
        made.responses = parser.refuseOverLongLine(made.line.overLongQueries);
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
    // The parser may have waited on the line: the client may be gone by now.
    if (!device)
        return true;
    for (const QByteArray &response : made.responses)
        device->write(response + '\n');
    // Out now, not once the event loop comes round: where the next command
    // runs on this thread, the answer would wait for that command too.
    if (auto *local = qobject_cast<QLocalSocket *>(device.data()))
        local->flush();
    else if (auto *tcp = qobject_cast<QAbstractSocket *>(device.data()))
        tcp->flush();
    return device->bytesToWrite() < maxUnreadReplyBytes;
}

void RemoteClient::QueryCounter::feed(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == ';') {
            finish();
            continue;
        }
        if (!started) {
            if (blank(c))
                continue;
            started = true;
            inHeader = true;
        }
        if (inHeader) {
            if (c == ' ')
                inHeader = false;
            else if (c == '?')
                query = true;
        }
    }
}

int RemoteClient::QueryCounter::finish()
{
    if (query)
        ++queries;
    started = inHeader = query = false;
    return queries;
}
