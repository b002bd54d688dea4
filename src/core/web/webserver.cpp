/*
 * Serves a page, a stream of figures and a metrics text through libmicrohttpd, which runs a thread
 * for each connection. Those threads work on WebShared; the figures in current belong to the
 * server's own thread. Readings go from the runner into current, through publish into the shared
 * event, and from there to each viewer's stream. Sets and scrapes go the other way: askServer
 * queues them to the server's thread and waits for the reply. listen builds the shared state
 * before the daemon starts, and close stops the daemon before it gives that state up.
 */
#include "core/web/webserver.h"

#include "core/link/commandtext.h"
#include "core/link/setlimits.h"
#include "core/remote/scpiinstrument.h"
#include "core/text/numbertext.h"
#include "core/web/hostcheck.h"
#include "core/web/webtext.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>

#include <microhttpd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

// Debian's chart library, where its package puts it; never fetched from
// elsewhere.
static const char *const chartLibraryPath = "/usr/share/javascript/chart.js/chart.min.js";

// Q_INIT_RESOURCE can not be used inside a namespace, so this function stands outside the unnamed
// one. The call registers the page's files even when they are linked in from a static library,
// where they could otherwise be missing.
static void initPageResources()
{
    Q_INIT_RESOURCE(webpage);
}

// What the connections' threads share with the server's thread. The
// connections hold it while the daemon stops, so it outlives their last
// call.
struct WebShared
{
    // Guards the event, its time and sequence, stopping, viewers and server, which change while
    // connections run.
    std::mutex mutex;
    std::condition_variable changed; // new figures, or the server stops
    QByteArray event;                // the latest figures
    qint64 eventAtMs = 0;            // when they were published
    // Goes up by one with each publish. A viewer compares it with the number it sent last, so one
    // that fell behind gets the latest figures and skips those between.
    quint64 sequence = 0;
    bool stopping = false;
    // The open event streams: startStream adds one, viewerGone takes it off.
    int viewers = 0;

    // Fixed while the daemon runs.
    std::atomic<bool> watchOnly{false};
    // This flag and watchOnly can be switched during a run, so they are atomic and are read
    // without the mutex.
    std::atomic<bool> othersWatchOnly{false};
    // Made anew by each listen, so a page loaded before a restart of the server must be loaded
    // again before it can set anything.
    QString token;
    QStringList hostNames;
    quint16 port = 0;
    QByteArray page;
    QByteArray script;
    QByteArray style;
    QByteArray chart;
    QPointer<WebServer> server; // under the mutex
    MHD_Daemon *daemon = nullptr;
};

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The server, or none once it closes; asked on the connections' threads.
QPointer<WebServer> serverOf(WebShared &shared)
{
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.server;
}

QByteArray readResource(const QString &path)
{
    QFile file(path);
    // A file that can not be opened reads as empty; for the chart library that becomes a 404 later
    // on.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Four random 32-bit numbers of eight hex digits each, 32 characters in all. The zero padding
// keeps the length fixed: 0x1a2b gives "00001a2b".
QString newToken()
{
    QString token;
    for (int i = 0; i < 4; ++i)
        token += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return token;
}

// What one request gathers over the several calls of onRequest; made in the first of them and
// deleted by onCompleted.
struct RequestState
{
    QByteArray body;
    // Stays set once a piece of the body did not fit, so that a body with a piece left out is
    // refused and not read as a shorter one.
    bool tooLarge = false;
};

// One event stream: the text being sent and how far it got. Only the stream's own connection uses
// it, so it needs no lock, and its share of WebShared keeps that alive until viewerGone.
struct Viewer
{
    std::shared_ptr<WebShared> shared;
    // Starts at 0, while the first publish makes the shared sequence 1: a new viewer gets the
    // present figures straight after the greeting, without waiting for the next change.
    quint64 sent = 0;
    QByteArray pending;
    int offset = 0;
    bool greeted = false;
};

MHD_Result sendReply(MHD_Connection *connection, int status, const QByteArray &type, const QByteArray &body)
{
    // The library copies the bytes, since the caller's array may be gone before the reply has been
    // sent.
    MHD_Response *response = MHD_create_response_from_buffer(size_t(body.size()), const_cast<char *>(body.constData()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, "Content-Type", type.constData());
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    // No other site may frame the page and lure a click onto its buttons.
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(status), response);
    // Gives up this function's hold on the response; a queued one stays alive with the connection
    // until it is sent.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result sendText(MHD_Connection *connection, int status, const QString &text)
{
    return sendReply(connection, status, "text/plain; charset=utf-8", text.toUtf8() + '\n');
}

// A browser on this machine: the loopback, as IPv4, IPv6 or IPv4 in IPv6.
bool fromThisMachine(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return false;
    QHostAddress peer(info->client_addr);
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        peer = QHostAddress(v4);
    return peer.isLoopback();
}

// watchOnly binds everybody, othersWatchOnly only browsers on other machines. The page's text and
// handleSet both ask here, so a set is refused whatever the page showed when it was loaded.
bool mayOnlyWatch(MHD_Connection *connection, const WebShared &shared)
{
    return shared.watchOnly || (shared.othersWatchOnly && !fromThisMachine(connection));
}

QByteArray header(MHD_Connection *connection, const char *name)
{
    // A header that was not sent comes back as null and makes an empty array, so absent and empty
    // read alike.
    return QByteArray(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name));
}

// The work goes to the server's thread; this connection's thread waits for
// its reply, or for the server to stop.
WebServer::Reply askServer(WebShared &shared,
                           std::function<void(WebServer &, std::function<void(WebServer::Reply)>)> ask)
{
    // Held jointly by the waiting thread and by deliver: a reply that comes after the wait was
    // given up still finds its place, and nobody reads it.
    struct Pending
    {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        WebServer::Reply reply;
    };
    auto pending = std::make_shared<Pending>();
    auto deliver = [pending](WebServer::Reply reply) {
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->reply = std::move(reply);
        pending->done = true;
        pending->ready.notify_all();
    };
    QPointer<WebServer> server = serverOf(shared);
    if (!server)
        return {503, "text/plain", "The owner is stopping.\n"};
    // Queued, so that ask runs in the server's own event loop. The pointer is checked again there,
    // as the server may have gone in the meantime.
    QMetaObject::invokeMethod(
        server.data(),
        [server, ask = std::move(ask), deliver] {
            if (server)
                ask(*server, deliver);
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(pending->mutex);
    // The deadline ends the wait and not the work: what is already queued still runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WebServer::WorkWaitMs);
    while (!pending->done) {
        {
            // close() blocks the server's thread until the connections' threads have ended, so
            // queued work can not run by then. Without this check the two would wait for each
            // other until the deadline. The shared mutex is taken while the pending one is held;
            // no code here takes them in the reverse order.
            const std::lock_guard<std::mutex> sharedLock(shared.mutex);
            if (shared.stopping)
                return {503, "text/plain", "The owner is stopping.\n"};
        }
        if (std::chrono::steady_clock::now() > deadline)
            return {503, "text/plain", "The line is busy: try again.\n"};
        // Stopping does not signal this condition, so the wait is cut into slices of 100 ms and
        // looks at stopping between them.
        pending->ready.wait_for(lock, std::chrono::milliseconds(100));
    }
    return pending->reply;
}

// The library calls this again and again for the next bytes of a stream. Text left over from the
// last call goes out first; only when it is used up is the next one chosen: the greeting, then
// figures, a sign of life or the end. With max at 1024, a text of 1500 bytes leaves in two calls,
// 1024 and then 476.
ssize_t readEvents(void *cls, uint64_t, char *buffer, size_t max)
{
    auto &viewer = *static_cast<Viewer *>(cls);
    WebShared &shared = *viewer.shared;
    if (viewer.offset >= viewer.pending.size()) {
        std::unique_lock<std::mutex> lock(shared.mutex);
        if (!viewer.greeted) {
            // A browser that lost the owner tries again after a second.
            viewer.pending = "retry: 1000\n\n";
            viewer.greeted = true;
        } else if (!shared.changed.wait_for(lock, std::chrono::milliseconds(WebServer::KeepAliveMs),
                                            [&] { return shared.stopping || shared.sequence != viewer.sent; })) {
            // A comment: it keeps proxies from closing the stream and shows
            // a viewer that went away when it cannot be written.
            viewer.pending = ": alive\n\n";
        } else if (shared.stopping) {
            // Ends the stream from the server's side, so that this thread can finish and close()
            // does not hang on an open viewer.
            return MHD_CONTENT_READER_END_OF_STREAM;
        } else {
            // Taken under the same lock as the event below, so number and figures belong together.
            viewer.sent = shared.sequence;
            // The figures' ages grow while they wait to be sent.
            viewer.pending = "data: {\"sinceMs\":" + QByteArray::number(nowMs() - shared.eventAtMs)
                + ",\"publishedAtMs\":" + QByteArray::number(shared.eventAtMs) + ",\"figures\":" + shared.event
                + "}\n\n";
        }
        viewer.offset = 0;
    }
    const size_t count = qMin(max, size_t(viewer.pending.size() - viewer.offset));
    memcpy(buffer, viewer.pending.constData() + viewer.offset, count);
    viewer.offset += int(count);
    return ssize_t(count);
}

// The count of viewers changed on a connection's thread: the server shows it
// on its own.
void tellViewersCounted(WebShared &shared)
{
    // serverOf takes the shared mutex, which can not be locked twice by one thread: callers must
    // have released it, as viewerGone and startStream do by closing the lock's block first.
    QPointer<WebServer> server = serverOf(shared);
    if (server)
        QMetaObject::invokeMethod(
            server.data(),
            [server] {
                if (server)
                    server->viewersCounted();
            },
            Qt::QueuedConnection);
}

// The library calls this when it frees the stream's response, however the stream ended. The share
// is copied out before the viewer is deleted, because the count is still to be lowered through it.
void viewerGone(void *cls)
{
    auto *viewer = static_cast<Viewer *>(cls);
    std::shared_ptr<WebShared> shared = viewer->shared;
    delete viewer;
    {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        --shared->viewers;
    }
    tellViewersCounted(*shared);
}

MHD_Result startStream(MHD_Connection *connection, const std::shared_ptr<WebShared> &shared)
{
    {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        // Check and count stand under one lock, so two connections can not both take the last
        // place.
        if (shared->viewers >= WebServer::MaxViewers)
            return sendText(connection, 503,
                            QStringLiteral("%1 viewers watch already: try again later.").arg(WebServer::MaxViewers));
        ++shared->viewers;
    }
    auto *viewer = new Viewer;
    viewer->shared = shared;
    // From here the response owns the viewer and hands it to viewerGone when it is freed. If no
    // response came about, viewerGone is called by hand below, which also gives the place back.
    MHD_Response *response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1024, readEvents, viewer, viewerGone);
    if (!response) {
        viewerGone(viewer);
        return MHD_NO;
    }
    MHD_add_response_header(response, "Content-Type", "text/event-stream");
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    // If queueing failed, this was the last hold on the response: it is freed here, and viewerGone
    // lowers the count again.
    MHD_destroy_response(response);
    tellViewersCounted(*shared);
    return queued;
}

// A set must come from the page itself: its token, sent in a header of our
// own that another site's page cannot add without the server's consent,
// and no foreign origin.
MHD_Result handleSet(MHD_Connection *connection, const std::shared_ptr<WebShared> &shared, const RequestState &request)
{
    // A request without an Origin goes on to the token check; one that names an origin must name
    // this server.
    const QByteArray origin = header(connection, "Origin");
    if (!origin.isEmpty() && !originAllowed(origin, shared->hostNames, shared->port))
        return sendText(connection, 403, QStringLiteral("Sets come from the page itself only."));
    // Browsers fill in this header themselves; a client that does not send it is judged by the
    // token.
    if (header(connection, "Sec-Fetch-Site") == "cross-site")
        return sendText(connection, 403, QStringLiteral("Sets come from the page itself only."));
    if (QString::fromLatin1(header(connection, "X-Voltiqon-Token")) != shared->token)
        return sendText(connection, 403, QStringLiteral("The page is out of date: load it again."));
    if (mayOnlyWatch(connection, *shared))
        return sendText(connection, 403, QStringLiteral("This page may only watch."));
    if (request.tooLarge)
        return sendText(connection, 413, QStringLiteral("Too long for a set."));
    const QByteArray body = request.body;
    // The body is copied into the work, as the request may be over before the server's thread gets
    // to it.
    const WebServer::Reply reply
        = askServer(*shared, [body](WebServer &server, auto done) { server.handleSetHere(body, std::move(done)); });
    return sendReply(connection, reply.status, reply.type, reply.body);
}

// The library calls this several times for one request: first with the headers alone, then once
// for each piece of the body, and at last with a size of 0. The first call only makes the state,
// the middle ones gather the body, and the last one answers. cls is the pointer listen handed
// over, a share of the WebShared.
MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *,
                     const char *upload, size_t *uploadSize, void **state)
{
    auto &shared = *static_cast<std::shared_ptr<WebShared> *>(cls);
    auto *request = static_cast<RequestState *>(*state);
    if (!request) {
        *state = new RequestState;
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        // A piece that would take the body past MaxBodyBytes is dropped whole, yet still counted
        // as taken, so the request runs to its end and can be answered with a 413.
        if (request->body.size() + qint64(*uploadSize) > WebServer::MaxBodyBytes)
            request->tooLarge = true;
        else
            request->body.append(upload, int(*uploadSize));
        *uploadSize = 0;
        return MHD_YES;
    }
    // Stands before the choice of path, so the page, the stream, the metrics and the sets all
    // depend on it.
    if (!hostAllowed(header(connection, "Host"), shared->hostNames, shared->port))
        return sendText(connection, 403, QStringLiteral("Not a name of this server."));
    const QByteArray path(url);
    const QByteArray verb(method);
    if (verb == "POST") {
        if (path == "/set")
            return handleSet(connection, shared, *request);
        return sendText(connection, 404, QStringLiteral("No such page."));
    }
    // HEAD takes the same way as GET; the library leaves the body out of the reply.
    if (verb != "GET" && verb != "HEAD")
        return sendText(connection, 405, QStringLiteral("Not a method of this server."));
    if (path == "/" || path == "/index.html") {
        // A copy for this request alone: the watch-only mark depends on who asks, so the shared
        // page must keep its placeholders.
        QByteArray page = shared->page;
        page.replace("@TOKEN@", shared->token.toLatin1());
        page.replace("@WATCHONLY@", mayOnlyWatch(connection, *shared) ? "true" : "false");
        return sendReply(connection, 200, "text/html; charset=utf-8", page);
    }
    if (path == "/voltiqon.js")
        return sendReply(connection, 200, "text/javascript; charset=utf-8", shared->script);
    if (path == "/voltiqon.css")
        return sendReply(connection, 200, "text/css; charset=utf-8", shared->style);
    if (path == "/chart.js") {
        if (shared->chart.isEmpty())
            return sendText(connection, 404, QStringLiteral("The chart library is not installed."));
        return sendReply(connection, 200, "text/javascript; charset=utf-8", shared->chart);
    }
    if (path == "/events")
        return startStream(connection, shared);
    if (path == "/metrics") {
        // A scrape is no viewer: it counts nowhere and starts no poll.
        const WebServer::Reply reply
            = askServer(*shared, [](WebServer &server, auto done) { server.handleMetricsHere(std::move(done)); });
        return sendReply(connection, reply.status, reply.type, reply.body);
    }
    return sendText(connection, 404, QStringLiteral("No such page."));
}

// Runs for requests that were broken off as well; a state that is still null is deleted without
// effect.
void onCompleted(void *, MHD_Connection *, void **state, MHD_RequestTerminationCode)
{
    delete static_cast<RequestState *>(*state);
    *state = nullptr;
}

} // namespace

// Until setRunner gives another, the runner does the work and its follow-up at once, in the
// caller's thread. The poll timer is only set up here; viewersCounted starts it when someone
// watches.
WebServer::WebServer(ScpiInstrument &instrument, QObject *parent)
    : QObject(parent)
    , instrument(instrument)
    , runner([](const std::function<void()> &work, const std::function<void()> &done) {
        work();
        done();
    })
    , poll(new QTimer(this))
{
    initPageResources();
    poll->setInterval(PollEveryMs);
    connect(poll, &QTimer::timeout, this, &WebServer::pollOnce);
}

WebServer::~WebServer()
{
    // Ends the daemon's threads while the members they reach through queued calls still exist.
    close();
}

// Starts serving, after ending an earlier run. It takes the port, builds a new shared state, and
// starts the daemon on it last, since requests can come in from that moment. On failure it returns
// false, with the reason in errorString(), and the server stays closed.
bool WebServer::listen(const QHostAddress &address, quint16 port)
{
    close();
    // Qt binds the socket, so that a port that is taken is told in the same
    // words as the instrument server's; the daemon gets its own copy.
    QTcpServer binder;
    if (!binder.listen(address, port)) {
        error = binder.errorString();
        return false;
    }
    // The copy keeps the socket open and listening when binder closes its own descriptor. The port
    // is read before that too, since a port of 0 lets the system pick one.
    const int socket = ::dup(int(binder.socketDescriptor()));
    const quint16 bound = binder.serverPort();
    binder.close();
    if (socket < 0) {
        error = QStringLiteral("cannot take the socket");
        return false;
    }
    auto fresh = std::make_shared<WebShared>();
    fresh->token = newToken();
    fresh->hostNames = ownHostNames(address);
    fresh->port = bound;
    fresh->page = readResource(QStringLiteral(":/web/index.html"));
    fresh->script = readResource(QStringLiteral(":/web/voltiqon.js"));
    fresh->style = readResource(QStringLiteral(":/web/voltiqon.css"));
    fresh->chart = readResource(QString::fromLatin1(chartLibraryPath));
    fresh->server = this;
    fresh->watchOnly = watchOnly;
    fresh->othersWatchOnly = othersWatchOnly;
    shared = fresh;
    // The daemon carries only a plain pointer, so it gets a share on the heap. It is deleted by
    // close() after the daemon has stopped, or below when the daemon did not start.
    auto *cls = new std::shared_ptr<WebShared>(fresh);
    fresh->daemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0,
                                     nullptr, nullptr, &onRequest, cls, MHD_OPTION_LISTEN_SOCKET, MHD_socket(socket),
                                     MHD_OPTION_CONNECTION_LIMIT, MaxConnections, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                                     ConnectionMemoryBytes, MHD_OPTION_CONNECTION_TIMEOUT, IdleTimeoutSeconds,
                                     MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_END);
    if (!fresh->daemon) {
        ::close(socket);
        delete cls;
        shared.reset();
        error = QStringLiteral("the web server did not start");
        return false;
    }
    daemonClosure = cls;
    listenAddress = address;
    // Gives the first viewer an event to read; before it the sequence is 0 and a stream would
    // wait.
    publish();
    return true;
}

// The order matters: the streams are told to end and woken, then the daemon is stopped, which
// waits for its threads, and only then is the share they used deleted. Without a run it just stops
// the timer, so listen and the destructor may call it at any time.
void WebServer::close()
{
    poll->stop();
    if (!shared)
        return;
    {
        // The block ends before the daemon is stopped: the ending streams need this mutex in
        // readEvents and viewerGone.
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->stopping = true;
        shared->server = nullptr;
        shared->changed.notify_all();
    }
    MHD_stop_daemon(shared->daemon);
    delete static_cast<std::shared_ptr<WebShared> *>(daemonClosure);
    daemonClosure = nullptr;
    shared.reset();
    // The ending streams find no server to tell any more, so the drop to 0 is announced here.
    if (viewers != 0) {
        viewers = 0;
        emit viewerCountChanged(0);
    }
}

bool WebServer::isListening() const
{
    return shared != nullptr;
}

QHostAddress WebServer::address() const
{
    return shared ? listenAddress : QHostAddress();
}

quint16 WebServer::port() const
{
    return shared ? shared->port : 0;
}

QString WebServer::errorString() const
{
    return error;
}

QString WebServer::pageUrl() const
{
    if (!shared)
        return QString();
    const bool everyAddress = listenAddress == QHostAddress(QHostAddress::Any)
        || listenAddress == QHostAddress(QHostAddress::AnyIPv4) || listenAddress == QHostAddress(QHostAddress::AnyIPv6);
    QString host = everyAddress ? QStringLiteral("localhost") : listenAddress.toString();
    if (!everyAddress && listenAddress.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://%1:%2/").arg(host).arg(shared->port);
}

// A runner must call the work and then the follow-up, the latter on the server's thread, as it
// changes current without a lock. Until the follow-up has come, a reading counts as under way and
// no other one starts.
void WebServer::setRunner(Runner run)
{
    runner = std::move(run);
}

void WebServer::setWatchOnly(bool on)
{
    // Kept here for the next listen and passed on to a running daemon. Open pages hear of it
    // through the publish, as the event carries this flag.
    watchOnly = on;
    if (shared)
        shared->watchOnly = on;
    publish();
}

void WebServer::setOthersWatchOnly(bool on)
{
    // Not published: the event is the same for all viewers and carries watchOnly alone, while this
    // flag is judged for each request.
    othersWatchOnly = on;
    if (shared)
        shared->othersWatchOnly = on;
}

void WebServer::setPollsForViewers(bool on)
{
    pollsForViewers = on;
    viewersCounted();
}

void WebServer::setCounts(std::function<WebCounts()> count)
{
    counts = std::move(count);
}

void WebServer::setUnit(const QString &model, const QString &port, std::optional<double> ratedVolts,
                        std::optional<double> ratedAmps)
{
    current.model = model;
    current.port = port;
    current.ratedVolts = ratedVolts;
    current.ratedAmps = ratedAmps;
    publish();
}

void WebServer::publish()
{
    if (!shared)
        return;
    const qint64 now = nowMs();
    // Built before the lock is taken, so the streams are held up only while the finished text is
    // put in place.
    const QByteArray event = figuresJson(current, now, shared->token, watchOnly);
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->event = event;
    // readEvents counts the waiting time from here: an event published at 5000 ms and sent at 5300
    // ms says sinceMs 300.
    shared->eventAtMs = now;
    ++shared->sequence;
    shared->changed.notify_all();
}

int WebServer::viewerCount() const
{
    return viewers;
}

void WebServer::viewersCounted()
{
    // Counts change on the connections' threads; the shared count is the
    // truth, however the news of it is ordered.
    int count = 0;
    if (shared) {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        count = shared->viewers;
    }
    if (pollsForViewers && count > 0 && !poll->isActive()) {
        poll->start();
        // The first viewer gets a reading now and not only after the timer's first interval.
        pollOnce();
    } else if (count == 0 || !pollsForViewers) {
        poll->stop();
    }
    // A new viewer of an owner that polls anyway (the window, whose poll
    // reads the measured values only) gets every figure read once, the
    // output and the set values among them.
    if (!pollsForViewers && count > viewers && !reading)
        readFigures(true, {});
    // Several notices can arrive for one and the same count; the signal goes out only when the
    // number differs from the last one told.
    if (count != viewers) {
        viewers = count;
        emit viewerCountChanged(count);
    }
}

void WebServer::pollOnce()
{
    // The set values change only by a set, which the owner hears of, or at
    // the unit's own front panel: once a second is enough for them.
    const bool withSettings = pollCycle++ % (1000 / PollEveryMs) == 0;
    if (!reading)
        readFigures(withSettings, {});
}

// Only one round of readings runs at a time. A caller that comes during a round is put on the
// waiting list and served at its end; finished may be empty when nobody needs to be told.
void WebServer::readFigures(bool withSettings, std::function<void()> finished)
{
    if (finished)
        waiting.push_back({withSettings, std::move(finished)});
    if (reading)
        return;
    reading = true;
    // One waiter that needs the set values is enough to read them for all.
    for (const Waiter &waiter : waiting)
        withSettings = withSettings || waiter.withSettings;
    readStep(0, withSettings);
}

// Each reading takes a turn of its own on the line.
void WebServer::readStep(int step, bool withSettings)
{
    enum Step { Voltage, Current, Status, SetVoltage, SetCurrent, Done };
    // A round without set values ends after the status.
    if (step == SetVoltage && !withSettings)
        step = Done;
    if (step >= Done) {
        reading = false;
        // The list is emptied before anyone is called, because a callback may ask for a new
        // reading and so add to it.
        std::vector<Waiter> served;
        served.swap(waiting);
        bool again = false;
        for (Waiter &waiter : served) {
            // This waiter joined a round that had begun without the set values it needs, so it
            // goes back on the list for a full round.
            if (waiter.withSettings && !withSettings) {
                waiting.push_back(std::move(waiter));
                again = true;
            } else {
                waiter.finished();
            }
        }
        if (again)
            readFigures(true, {});
        return;
    }
    struct Outcome
    {
        std::optional<double> value;
        qint64 atMs = 0;
        double limitVolts = 0.0;
        double limitAmps = 0.0;
    };
    // Shared by the work and its follow-up, since both may run after this function has returned.
    // The work writes only here; current is changed in the follow-up.
    auto outcome = std::make_shared<Outcome>();
    runner(
        [this, step, outcome] {
            switch (step) {
            case Voltage:
                outcome->value = instrument.measuredVoltage();
                break;
            case Current:
                outcome->value = instrument.measuredCurrent();
                break;
            case Status:
                // Without a status the value stays empty, so the output shows as unknown and not
                // as off.
                if (const std::optional<unsigned char> status = instrument.status())
                    outcome->value = (*status & statusbit::Output) ? 1.0 : 0.0;
                outcome->limitVolts = instrument.voltageLimit();
                outcome->limitAmps = instrument.currentLimit();
                break;
            case SetVoltage:
                outcome->value = instrument.voltageSetting();
                break;
            case SetCurrent:
                outcome->value = instrument.currentSetting();
                break;
            }
            outcome->atMs = nowMs();
        },
        [this, step, withSettings, outcome] {
            // Tells of the latest reading alone: one that fails turns it off, the next that
            // succeeds turns it on again.
            current.answering = outcome->value.has_value();
            current.reader = QStringLiteral("poll");
            switch (step) {
            case Voltage:
                current.measuredVolts.set(outcome->value, outcome->atMs);
                break;
            // 12 V read at 1000 ms and 0.5 A at 1040 ms give 6 W as of 1000 ms. A current that
            // failed, or a voltage older than MetricsFreshMs, clears the power.
            case Current:
                current.measuredAmps.set(outcome->value, outcome->atMs);
                // The power of a voltage and a current read one after the
                // other, stamped with the older of the two.
                if (outcome->value && current.measuredVolts.value
                    && outcome->atMs - current.measuredVolts.atMs <= MetricsFreshMs)
                    current.measuredWatts.set(*current.measuredVolts.value * *outcome->value,
                                              current.measuredVolts.atMs);
                else
                    current.measuredWatts.set(std::nullopt, outcome->atMs);
                break;
            case Status:
                current.outputOn.set(outcome->value, outcome->atMs);
                current.limitVolts = outcome->limitVolts;
                current.limitAmps = outcome->limitAmps;
                break;
            case SetVoltage:
                current.setVolts.set(outcome->value, outcome->atMs);
                break;
            case SetCurrent:
                current.setAmps.set(outcome->value, outcome->atMs);
                break;
            }
            // Each step is sent at once, so viewers need not wait for the whole round.
            publish();
            // The next reading waits for the events already queued: a
            // client's command among them goes first.
            QTimer::singleShot(0, this, [this, step, withSettings] { readStep(step + 1, withSettings); });
        });
}

void WebServer::handleMetricsHere(std::function<void(Reply)> done)
{
    // Reads current when it is called and not when it is made, so after a round it reports the new
    // figures.
    auto reply = [this, done = std::move(done)] {
        WebCounts count = counts ? counts() : WebCounts();
        count.viewers = viewers;
        done({200, "text/plain; version=0.0.4; charset=utf-8", metricsText(current, count, nowMs())});
    };
    // A reading younger than a second is at hand: the scrape takes no turn.
    const qint64 now = nowMs();
    // freshAt is false for a figure without a value, so a supply that gave none is asked again at
    // the next scrape. The scrape is answered after that round even if nothing came back.
    const bool fresh = current.measuredVolts.freshAt(now, MetricsFreshMs)
        && current.measuredAmps.freshAt(now, MetricsFreshMs) && current.setVolts.freshAt(now, MetricsFreshMs)
        && current.outputOn.freshAt(now, MetricsFreshMs);
    if (fresh)
        reply();
    else
        readFigures(true, std::move(reply));
}

// Takes a body such as "voltage=12.5" or "output=on". The form is checked first and refused with a
// 400 without touching the line; lock and limit are checked in the work, when its turn has come.
void WebServer::handleSetHere(const QByteArray &body, std::function<void(Reply)> done)
{
    // Without an "=" this is -1 and both parts hold the whole body; the test on equals below
    // refuses it.
    const int equals = body.indexOf('=');
    const QByteArray what = body.left(equals);
    const QString valueText = QString::fromLatin1(body.mid(equals + 1));
    double value = 0.0;
    const bool isSwitch = what == "output";
    if (equals < 0 || (what != "voltage" && what != "current" && !isSwitch)) {
        done({400, "application/json", R"({"ok":false,"message":"Not a set of this page."})"});
        return;
    }
    if (isSwitch && valueText != QLatin1String("on") && valueText != QLatin1String("off")) {
        done({400, "application/json", R"({"ok":false,"message":"The output is switched on or off."})"});
        return;
    }
    // The strict parse, so that "12,5" or an empty value is refused and does not set 0.
    if (!isSwitch && !parseNumber(valueText, &value)) {
        done({400, "application/json", R"({"ok":false,"message":"Not a number."})"});
        return;
    }
    struct Outcome
    {
        // 200 unless the work finds a reason: 409 while sets are locked, 422 outside the limit,
        // 502 when the supply did not confirm.
        int status = 200;
        QString message;
        std::optional<double> value;
        qint64 atMs = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    const bool on = valueText == QLatin1String("on");
    runner(
        [this, what, value, valueText, on, isSwitch, outcome] {
            // Asked here and not before queueing, so that a play which began while this set was
            // waiting still holds it off.
            if (instrument.setsLocked()) {
                outcome->status = 409;
                outcome->message = QStringLiteral("A play or a recording drives the supply now.");
                return;
            }
            if (isSwitch) {
                if (instrument.setSwitch(SupplySwitch::Output, on))
                    outcome->value = on ? 1.0 : 0.0;
                else
                    outcome->message = QStringLiteral("The supply did not confirm the output.");
            } else {
                const bool volts = what == "voltage";
                const double limit = volts ? instrument.voltageLimit() : instrument.currentLimit();
                const char *unit = volts ? "V" : "A";
                if (!withinLimit(value, limit)) {
                    outcome->status = 422;
                    // The value as it was sent: rounded, 30.00001 would read as 30.
                    outcome->message = QStringLiteral("%1 %2 may not be set now: 0 to %3 %2.")
                                           .arg(valueText.left(MaxBodyBytes), QLatin1String(unit), generalText(limit));
                    return;
                }
                if (volts ? instrument.setVoltage(value) : instrument.setCurrent(value))
                    outcome->value = value;
                else
                    outcome->message = QStringLiteral("The supply did not confirm the %1.")
                                           .arg(volts ? QStringLiteral("voltage") : QStringLiteral("current limit"));
            }
            // No value and no other reason noted: the supply was asked and did not confirm.
            if (!outcome->value && outcome->status == 200)
                outcome->status = 502;
            outcome->atMs = nowMs();
        },
        [this, what, isSwitch, outcome, done = std::move(done)] {
            // Only a confirmed set changes the figures; after a refusal the page keeps what was
            // last read.
            if (outcome->value) {
                WebFigure &figure = isSwitch ? current.outputOn
                    : what == "voltage"      ? current.setVolts
                                             : current.setAmps;
                figure.set(outcome->value, outcome->atMs);
                publish();
            }
            const QJsonObject reply{{QStringLiteral("ok"), outcome->value.has_value()},
                                    {QStringLiteral("message"), outcome->value ? QString() : outcome->message}};
            done({outcome->status, "application/json", QJsonDocument(reply).toJson(QJsonDocument::Compact)});
        });
}
