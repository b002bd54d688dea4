// The web page and the metrics: one page that shows the supply and sets it,
// its live figures as a stream of server-sent events, and /metrics for
// Prometheus, on one HTTP port beside the instrument server.
//
// HTTP comes from libmicrohttpd, in its thread-per-connection mode: each
// request waits for its turn on the line in a thread of its own, and each
// viewer's stream waits for the next figures there, so the owner's event
// loop never blocks on a browser and a slow browser holds up only itself.
// The library bounds what a connection may hold (connections, memory per
// connection, idle time); the Qt side only hands figures out and takes work
// in by queued calls. A Qt-only server would need an HTTP parser of our own.
//
// The page is a client like any other: every read and set it causes runs
// through the owner's runner, in the same turns as a SCPI client's command,
// and every set through the instrument's checks, as a knob's.
#pragma once

#include "core/web/webfigures.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class ScpiInstrument;
struct WebCounts;
struct WebShared;

class WebServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxViewers = 16; // a 17th stream gets 503
    // Page loads, sets and scrapes beside the viewers' streams.
    static constexpr unsigned MaxConnections = MaxViewers + 16;
    static constexpr size_t ConnectionMemoryBytes = 16 * 1024; // a request's headers and body, per connection
    static constexpr unsigned IdleTimeoutSeconds = 10;         // a silent or stuck viewer is dropped
    static constexpr int MaxBodyBytes = 128;                   // a set's body: "voltage=12.34"
    static constexpr int PollEveryMs = 200;                    // figures at least twice a second
    static constexpr int KeepAliveMs = 1000;                   // a stream that has nothing new says so
    static constexpr int WorkWaitMs = 10000;                   // a request waits this long for its turn

    // Where a request's work runs: the same runner as the instrument
    // server's, so that the page takes its turns as a client does.
    using Runner = std::function<void(std::function<void()> work, std::function<void()> done)>;

    WebServer(ScpiInstrument &instrument, QObject *parent = nullptr);
    ~WebServer() override;

    bool listen(const QHostAddress &address, quint16 port); // port 0: any free port
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;
    // The page's address, as a user opens it.
    QString pageUrl() const;

    void setRunner(Runner run);
    // Sets from the page are refused, reads go on: from every browser, or
    // from browsers on other machines only.
    void setWatchOnly(bool on);
    void setOthersWatchOnly(bool on);
    // serve polls for its viewers; the window polls anyway and publishes.
    void setPollsForViewers(bool on);
    // What a scrape counts beside the figures: the line's exchanges and the
    // instrument server's clients.
    void setCounts(std::function<WebCounts()> counts);
    void setUnit(const QString &model, const QString &port, std::optional<double> ratedVolts,
                 std::optional<double> ratedAmps);

    // The owner's own readings, as its poll, a play, a recording or a log
    // read them; each stamped now and sent to the viewers.
    WebFigures &figures() { return current; }
    void publish();
    int viewerCount() const;

    struct Reply
    {
        int status = 200;
        QByteArray type;
        QByteArray body;
    };
    // On this thread, asked from a connection's thread; done hands the
    // reply back. A set: "voltage=5", "current=0.5", "output=on".
    void handleSetHere(const QByteArray &body, std::function<void(Reply)> done);
    void handleMetricsHere(std::function<void(Reply)> done);
    // A stream began or ended.
    void viewersCounted();

signals:
    void viewerCountChanged(int count);

private:
    struct Waiter
    {
        bool withSettings;
        std::function<void()> finished;
    };

    // One reading a turn, each through the runner, so that a client waits
    // behind one exchange of the page's at most; finished once the figures
    // are in.
    void readFigures(bool withSettings, std::function<void()> finished);
    void readStep(int step, bool withSettings);
    void pollOnce();

    ScpiInstrument &instrument;
    Runner runner;
    std::shared_ptr<WebShared> shared;
    void *daemonClosure = nullptr;
    QHostAddress listenAddress;
    WebFigures current;
    std::function<WebCounts()> counts;
    QTimer *poll;
    bool pollsForViewers = false;
    bool watchOnly = false;
    bool othersWatchOnly = false;
    int viewers = 0;
    unsigned pollCycle = 0;
    bool reading = false;
    std::vector<Waiter> waiting;
    QString error;
};
