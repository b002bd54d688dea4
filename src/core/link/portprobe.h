// What the tool's list says of one port: where it is, and when asked, which
// unit answers there. A port another program holds is never opened a second
// time: a window or the tool that holds it is asked through its socket.
#pragma once

#include "core/link/portlist.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

struct PortReport
{
    FoundPort port;
    bool probed = false;
    QString identity; // the unit's own, as it answered; empty when not asked or through an owner
    QString model;    // "Korad KA3005P", "Unknown unit"; empty when none answered
    double ratedVolts = 0.0;
    double ratedAmps = 0.0; // both 0 when the ratings are not known
    QString note;           // "held by voltiqon (pid 12)", "no answer", ...
};

// What the program of ours that holds a port says of the unit on it: the
// unit's identity, or nothing when no owner answers within timeoutMs. The
// owner listens on a socket of the instrument server, which the caller
// reaches (ownerSupplyIdentity); an empty one leaves a held port unasked.
using OwnerIdentity = std::function<std::optional<QByteArray>(const QString &portName, int timeoutMs)>;

// Asks the unit on the port for its identity, or the port's owner for its
// model when another program of ours holds it.
PortReport probePort(const FoundPort &port, const OwnerIdentity &askOwner, int ownerTimeoutMs = 2000);

// Which ports the list asks: none, those a probe may write to unasked, all.
enum class ProbeReach { None, Family, All };

// A port that may be another instrument, a modem or a controller at work is
// written to only when the user asks. Unasked, a probe writes to a unit of
// the family by its USB id and to the device that a port name the program
// opens by itself ("korad", "COM2" to "COM16" under devFolder) leads to.
bool probedUnasked(const FoundPort &port, const QString &devFolder = QStringLiteral("/dev"));

// The list's report of one port: probed within the reach, or when the user
// named it; a port left out says "not probed (--probe-all)".
PortReport listReport(const FoundPort &port, ProbeReach reach, bool named, const OwnerIdentity &askOwner,
                      int ownerTimeoutMs = 2000);

// One line of the list: path, by-id name, USB id, and after a probe the
// identity, the model, the ratings ("30 V, 5 A") and a note; parted by two
// blanks with "-" where a column is empty. For scripts, parted by tabs with
// empty columns, the volts and amperes in columns of their own.
QString portReportLine(const PortReport &report, bool tabs);
// The tab-separated form's first line.
QString portReportHeader(bool probed);
