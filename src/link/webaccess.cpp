// The window as the owner of a web page and of the metrics: the Config tab's
// "Web page" group, and the window's own figures handed to the page as its
// poll, a play, a recording or a log read them.
//
// The page's reads and sets are clients' work like a SCPI line's command:
// queued with the window's own exchanges on the line's thread, through the
// same instrument and its checks, so what the page set moves the knobs as a
// client's set does. The window polls anyway; the page never adds a poll.

#include "core/link/linehold.h"
#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/remote/linkinstrument.h"
#include "core/remote/remoteserver.h"
#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
#include "core/web/webserver.h"
#include "core/web/webtext.h"
#include "shell/hmi.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHostAddress>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

void hmi::setUpWeb()
{
    webServer = new WebServer(*remoteInstrument, this);
    webServer->setRunner([this](std::function<void()> work, std::function<void()> done) {
        runClientWork(std::move(work), std::move(done));
    });
    // The counters are the link's own, kept on whichever thread it is on.
    const SupplyLink *link = serial;
    webServer->setCounts([this, link] {
        WebCounts counts;
        counts.exchanges = link->ExchangesMade();
        counts.exchangesFailed = link->ExchangesFailed();
        counts.clients = remoteServer->clientCount();
        return counts;
    });

    ui.checkBox_WebServe->setChecked(restoreFlag(readSetting(setting::WebServe)));
    ui.spinBox_WebPort->setValue(restoreValue(setting::WebPort, readSetting(setting::WebPort.key)));
    ui.checkBox_WebWatchOnly->setChecked(restoreFlag(readSetting(setting::WebWatchOnly)));
    ui.label_WebViewers->setText(webViewersText(0));

    connect(ui.checkBox_WebServe, SIGNAL(clicked()), this, SLOT(Checkbox_WebServe()));
    connect(ui.checkBox_WebWatchOnly, SIGNAL(clicked()), this, SLOT(Checkbox_WebWatchOnly()));
    connect(ui.spinBox_WebPort, SIGNAL(editingFinished()), this, SLOT(WebPortChanged()));
    connect(webServer, SIGNAL(viewerCountChanged(int)), this, SLOT(WebViewersChanged(int)));
}

// A port that cannot be had is said in the status line, as SCPI's is; the
// box stays as the user set it.
void hmi::listenWeb()
{
    webServer->close();
    ui.label_WebAddress->clear();
    if (!isConnected || !ui.checkBox_WebServe->isChecked())
        return;
    const bool anyAddress = ui.checkBox_RemoteAnyAddress->isChecked();
    const auto port = static_cast<quint16>(ui.spinBox_WebPort->value());
    webServer->setOthersWatchOnly(ui.checkBox_WebWatchOnly->isChecked());
    if (!webServer->listen(anyAddress ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost),
                           port)) {
        sayInStatusLine(webNotServingText(port, webServer->errorString()));
        return;
    }
    showUnit();
    const QString url = webServer->pageUrl();
    ui.label_WebAddress->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
    sayInStatusLine(webServingText(url));
}

void hmi::showOnWeb(const std::function<void(WebFigures &)> &change)
{
    if (!webServer || !webServer->isListening())
        return;
    WebFigures &figures = webServer->figures();
    change(figures);
    figures.reader = lineHold->logging()           ? QStringLiteral("log")
        : currentTimer && currentTimer->isActive() ? QStringLiteral("recording")
        : playTimer && playTimer->isActive()       ? QStringLiteral("play")
                                                   : QStringLiteral("poll");
    webServer->publish();
}

void hmi::Checkbox_WebServe()
{
    listenWeb();
}

void hmi::Checkbox_WebWatchOnly()
{
    webServer->setOthersWatchOnly(ui.checkBox_WebWatchOnly->isChecked());
}

void hmi::WebPortChanged()
{
    if (webServer->isListening() && webServer->port() == ui.spinBox_WebPort->value())
        return;
    listenWeb();
}

void hmi::WebViewersChanged(int count)
{
    ui.label_WebViewers->setText(webViewersText(count));
}
