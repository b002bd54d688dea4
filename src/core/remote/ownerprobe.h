// The list's probe of a port that a program of ours holds: its owner is
// asked through its socket for the unit it talks to, so that the port is
// never opened a second time.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The supply's identity as the owner of the port passes it on, within
// timeoutMs; nothing when no owner answers there or its answer is no text.
std::optional<QByteArray> ownerSupplyIdentity(const QString &portName, int timeoutMs);
