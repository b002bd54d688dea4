// The serial ports the machine has, by the names a user with several units
// knows them by: the stable name the system gives a USB adapter under
// /dev/serial/by-id/, its device path, and its USB id. The window's "Found:"
// list, the tool's list and every --port go through here.
#pragma once

#include "core/link/portholder.h"

#include <QList>
#include <QString>

#include <optional>

// Where the system keeps a stable link per USB serial adapter.
inline constexpr char byIdFolder[] = "/dev/serial/by-id";

// The USB id the family's units carry.
inline constexpr quint16 familyVendorId = 0x0416;
inline constexpr quint16 familyProductId = 0x5011;

// The device a port name leads to, links followed: a bare name ("korad",
// "ttyACM0") is looked for under /dev as the serial module does. Empty when
// there is no such device. Whatever is kept per device (the line's memory,
// the owner's socket) is named after it, so that every name of one device
// finds the same.
QString deviceOfPort(const QString &portName);
// The path in the user's runtime folder of what is kept for that device under
// a kind ("line", "scpi"): the kind and the device's path with '_' for '/'.
// Empty without a runtime folder or a device.
QString devicePathInRuntimeFolder(const char *kind, const QString &portName);

struct FoundPort
{
    QString path; // the device path, or the path as it was given
    QString byId; // the name of its link in the by-id folder; empty when none
    bool usb = false;
    quint16 vendorId = 0;
    quint16 productId = 0;

    bool family() const { return usb && vendorId == familyVendorId && productId == familyProductId; }
    // What the user sees: the stable name where there is one.
    QString shownName() const { return byId.isEmpty() ? path : byId; }
    // What is opened: the stable link, which names the same unit after a replug.
    QString openName(const QString &folder = QString::fromLatin1(byIdFolder)) const;
    // "0416:5011", empty without a USB id.
    QString usbId() const;
};

// The name of the link in folder that leads to the same device as path;
// empty when none does.
QString byIdNameOf(const QString &path, const QString &folder = QString::fromLatin1(byIdFolder));

// The ports the serial module reports, each with its by-id name, in the
// order the user wants them: units of the family first, then by name.
QList<FoundPort> systemPorts(const QString &folder = QString::fromLatin1(byIdFolder));

// A port given by its path, with what the system says of its device; nothing
// when there is no such device.
std::optional<FoundPort> portAt(const QString &path, const QList<FoundPort> &system,
                                const QString &folder = QString::fromLatin1(byIdFolder));

void sortPorts(QList<FoundPort> *ports);

// The name the link opens for what a user typed after --port: "korad" and
// "COM2" to "COM16" as they stand, a path as it stands, a by-id name as its
// link, a bare device name ("ttyUSB0") as it stands. Empty when it names no
// port.
QString resolvePortName(const QString &given, const QString &folder = QString::fromLatin1(byIdFolder));

// The holder of a device under any of its names: the name given, the device
// node, and the links to it in the by-id folder and in /dev, since the serial
// module locks a device by the name it was opened by.
std::optional<PortHolder> deviceHolder(const QString &portName,
                                       const QString &folder = QString::fromLatin1(byIdFolder));

// Whether a program of ours holds the port (a window or the tool).
bool heldByVoltiqon(const std::optional<PortHolder> &holder);

// The name a port's own settings file takes: the port's shown name with "/"
// turned to "_" ("usb-X-if00", "_dev_ttyACM0", "korad").
QString portSettingsName(const QString &portName, const QString &folder = QString::fromLatin1(byIdFolder));

// What a port is called in a window's title and its status line: its by-id
// name when it is opened by one ("/dev/serial/by-id/x", or "serial/by-id/x"
// as the serial module names it), else the name as given.
QString portShownName(const QString &portName, const QString &folder = QString::fromLatin1(byIdFolder));

// The title of a window: the plain title, and for a window on a port of its
// own " – <model> on <port>" once the model is known, " – <port>" before.
QString windowTitleText(const QString &portName, const QString &model);
