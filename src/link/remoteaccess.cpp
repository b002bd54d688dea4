// The window as the supply's instrument for other programs: the local socket
// while a port is open, TCP as the Config tab's "Remote" group chooses, and
// what a client set shown where the user looks for it.
//
// A client's line is handled on the line's thread, in the same queue as the
// window's own exchanges, so the poll, a play, a recording and a log keep
// their pace and no reply can reach the wrong asker. What a client set moves
// the knobs and displays without being sent again.

#include "core/link/linehold.h"
#include "core/link/lineworker.h"
#include "core/link/serialhandler.h"
#include "core/process/runtimefolder.h"
#include "core/remote/linkinstrument.h"
#include "core/remote/ownersocket.h"
#include "core/remote/remoteserver.h"
#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
#include "core/text/programversion.h"
#include "core/web/webserver.h"
#include "shell/hmi.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHostAddress>
#include <QLCDNumber>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

void hmi::setUpRemote()
{
    remoteInstrument = new LinkInstrument(*serial, this);
    // A play or a recording drives the supply; a client's set would fight it.
    // The instrument asks on the line's thread, so the lock is taken from the
    // timers when the client's line is queued, never from widgets there.
    remoteInstrument->setSetsLocked([this] { return lineHold->queuedClientTurn().setsLocked; });
    remoteInstrument->setOwnerDrives([this] { return lineHold->queuedClientTurn().ownerDrives; });
    remoteServer = new RemoteServer(*remoteInstrument, programVersion(), this);
    remoteServer->setRunner([this](std::function<void()> work, std::function<void()> done) {
        runClientWork(std::move(work), std::move(done));
    });

    ui.checkBox_RemoteServe->setChecked(restoreFlag(readSetting(setting::RemoteServe)));
    ui.spinBox_RemotePort->setValue(restoreValue(setting::RemotePort, readSetting(setting::RemotePort.key)));
    ui.checkBox_RemoteAnyAddress->setChecked(restoreFlag(readSetting(setting::RemoteAnyAddress)));

    connect(ui.checkBox_RemoteServe, SIGNAL(clicked()), this, SLOT(Checkbox_RemoteServe()));
    connect(ui.checkBox_RemoteAnyAddress, SIGNAL(clicked()), this, SLOT(Checkbox_RemoteAnyAddress()));
    connect(ui.spinBox_RemotePort, SIGNAL(editingFinished()), this, SLOT(RemotePortChanged()));
    connect(remoteServer, SIGNAL(clientCountChanged(int)), this, SLOT(RemoteClientsChanged(int)));
    connect(remoteServer, SIGNAL(clientRefused(QString)), this, SLOT(RemoteClientRefused(QString)));
    connect(remoteInstrument, SIGNAL(voltageSet(double)), this, SLOT(RemoteVoltageSet(double)));
    connect(remoteInstrument, SIGNAL(currentSet(double)), this, SLOT(RemoteCurrentSet(double)));
    connect(remoteInstrument, SIGNAL(switchSet(SupplySwitch, bool)), this, SLOT(RemoteSwitchSet(SupplySwitch, bool)));
    connect(remoteInstrument, SIGNAL(memoryRecalled(int)), this, SLOT(RemoteMemoryRecalled()));
    connect(remoteInstrument, SIGNAL(resetDone()), this, SLOT(RemoteReset()));
}

void hmi::runClientWork(std::function<void()> work, std::function<void()> done)
{
    const LineHold::ClientTurn turn = lineHold->clientTurn();
    line->run(
        this,
        [this, turn, work = std::move(work)](SupplyLink &) {
            lineHold->clientLineRuns(turn);
            work();
        },
        std::move(done));
}

// A Connect to the device served already (after an unplug, links
// resolved) keeps every client and both sockets; a Connect to another
// device tells each client so and closes it.
void hmi::serveRemote()
{
    const QString portName = line->view().portName;
    remoteServer->serveDevice(portName);
    const QString path = ownerSocketPath(portName);
    if (path.isEmpty() || path != remoteServer->localPath()) {
        if (remoteServer->listenLocal(portName))
            ui.label_RemoteSocket->setText(remoteServer->localPath());
        else
            ui.label_RemoteSocket->setText(QStringLiteral("No local socket: %1").arg(remoteServer->errorString()));
    }
    if (!remoteServer->tcpListening())
        listenRemoteTcp();
    if (!webServer->isListening())
        listenWeb();
    // Said last, so that what the TCP port did does not cover it; the Remote
    // group keeps that.
    const QString refusal = runtimeFolderRefusal();
    if (!refusal.isEmpty())
        sayInStatusLine(runtimeFolderRefusedText(refusal));
}

// TCP follows the group's choices at once while connected; a port that
// cannot be had is said, and the box stays as the user set it.
void hmi::listenRemoteTcp()
{
    remoteServer->closeTcp();
    if (!isConnected || !ui.checkBox_RemoteServe->isChecked())
        return;
    const bool anyAddress = ui.checkBox_RemoteAnyAddress->isChecked();
    const auto port = static_cast<quint16>(ui.spinBox_RemotePort->value());
    if (!remoteServer->listenTcp(anyAddress ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost),
                                 port)) {
        sayInStatusLine(notServingText(port, remoteServer->errorString()));
        return;
    }
    sayInStatusLine(servingText(anyAddress ? QStringLiteral("all addresses") : QStringLiteral("127.0.0.1"), port));
}

void hmi::Checkbox_RemoteServe()
{
    listenRemoteTcp();
}

// The web page follows: other machines reach it too, or no more.
void hmi::Checkbox_RemoteAnyAddress()
{
    listenRemoteTcp();
    listenWeb();
}

void hmi::RemotePortChanged()
{
    if (remoteServer->tcpListening() && remoteServer->tcpPort() == ui.spinBox_RemotePort->value())
        return;
    listenRemoteTcp();
}

void hmi::RemoteClientsChanged(int count)
{
    ui.label_RemoteClients->setText(remoteClientsText(count));
}

void hmi::RemoteClientRefused(const QString &peer)
{
    sayInStatusLine(remoteRefusedText(peer, RemoteServer::MaxClients));
}

void hmi::RemoteVoltageSet(double volts)
{
    showSetVoltage(volts);
}

void hmi::RemoteCurrentSet(double amps)
{
    showSetCurrent(amps);
}

void hmi::RemoteSwitchSet(SupplySwitch which, bool on)
{
    QCheckBox *box = nullptr;
    switch (which) {
    case SupplySwitch::Output:
        // What the supply's status says once the client's switch is done.
        showOutput(on);
        line->run(
            this, [](SupplyLink &link) { return link.ReadStatus(); },
            [this](std::optional<unsigned char> status) {
                followUnit();
                showOutputState(status);
            });
        return;
    case SupplySwitch::OverVoltageProtection:
        box = ui.checkBox_OVP;
        break;
    case SupplySwitch::OverCurrentProtection:
        box = ui.checkBox_OCP;
        break;
    case SupplySwitch::Beep:
        box = ui.checkBox_Beep;
        break;
    }
    if (box) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
}

// The supply now holds the memory's set values; they are read back as the
// memory buttons of the Test tab read them.
void hmi::RemoteMemoryRecalled()
{
    line->run(
        this, [](SupplyLink &link) { return link.ReadSetValues(); },
        [this](const std::optional<SetValues> &values) {
            if (values) {
                showSetVoltage(values->volts);
                showSetCurrent(values->amps);
            }
            followUnit();
        });
}

void hmi::RemoteReset()
{
    RemoteSwitchSet(SupplySwitch::Output, false);
    showSetVoltage(0.0);
    showSetCurrent(0.0);
}
