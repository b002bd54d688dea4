/*
 * Lists the serial ports and translates between the names one device goes by: its node, its links,
 * the name shown, and the names used for settings and runtime files. deviceOfPort resolves a name
 * to its node, which is how two names are found to mean the same device. systemPorts builds the
 * list that portAt searches, and deviceHolder gathers a device's names to ask portHolder about
 * each. The file system is read afresh on every call, so a replugged adapter is seen at the next
 * one.
 */
#include "core/link/portlist.h"

#include "core/link/commandtext.h"
#include "core/process/runtimefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

QString deviceOfPort(const QString &portName)
{
    // canonicalFilePath is empty when the node does not exist or a link leads nowhere; callers
    // take that as no device.
    return QFileInfo(portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName)
        .canonicalFilePath();
}

namespace {

bool inFolder(const QString &path, const QString &folder)
{
    // Compares the paths as text, links unresolved; cleanPath lets a folder given with a trailing
    // slash match as well.
    return QFileInfo(path).absolutePath() == QDir::cleanPath(folder);
}

bool programOfOurs(const QString &program)
{
    // The kernel cuts comm to 15 characters; both names are shorter, so they can be compared
    // whole.
    return program == QLatin1String("voltiqon") || program == QLatin1String("voltiqon-cli");
}

} // namespace

QString FoundPort::openName(const QString &folder) const
{
    return byId.isEmpty() ? path : QDir(folder).filePath(byId);
}

QString FoundPort::usbId() const
{
    if (!usb)
        return QString();
    // Pads each id to four hex digits: 0xa12 and 0x1 give "0a12:0001".
    return QStringLiteral("%1:%2").arg(vendorId, 4, 16, QLatin1Char('0')).arg(productId, 4, 16, QLatin1Char('0'));
}

QString byIdNameOf(const QString &path, const QString &folder)
{
    const QString device = deviceOfPort(path);
    if (device.isEmpty())
        return QString();
    // A path that is itself a link in the folder keeps its own name, even if another link to the
    // same device sorts before it.
    if (inFolder(path, folder) && QFileInfo(path).isSymLink())
        return QFileInfo(path).fileName();
    const QFileInfoList links
        = QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        // The entries come sorted by name, so of several links to one device the same one is
        // picked each time.
        if (link.isSymLink() && link.canonicalFilePath() == device)
            return link.fileName();
    }
    return QString();
}

void sortPorts(QList<FoundPort> *ports)
{
    std::stable_sort(ports->begin(), ports->end(), [](const FoundPort &a, const FoundPort &b) {
        if (a.family() != b.family())
            return a.family();
        // Names compare character by character, so "ttyUSB10" comes before "ttyUSB2".
        return a.shownName() < b.shownName();
    });
}

QList<FoundPort> systemPorts(const QString &folder)
{
    QList<FoundPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        FoundPort port;
        port.path = info.systemLocation();
        port.byId = byIdNameOf(port.path, folder);
        port.usb = info.hasVendorIdentifier() && info.hasProductIdentifier();
        port.vendorId = info.vendorIdentifier();
        port.productId = info.productIdentifier();
        ports.append(port);
    }
    sortPorts(&ports);
    return ports;
}

std::optional<FoundPort> portAt(const QString &path, const QList<FoundPort> &system, const QString &folder)
{
    const QString device = deviceOfPort(path);
    if (device.isEmpty())
        return std::nullopt;
    FoundPort port;
    for (const FoundPort &known : system) {
        if (deviceOfPort(known.path) == device)
            port = known;
    }
    // The caller's path replaces the listed one, and the link name is looked up again to suit it.
    // A device that exists but is not in the list comes back with these two fields alone filled
    // in.
    port.path = path;
    port.byId = byIdNameOf(path, folder);
    return port;
}

QString resolvePortName(const QString &given, const QString &folder)
{
    if (given.isEmpty())
        return QString();
    for (int number = 1; number <= 16; ++number) {
        // The numbered names are accepted without a look at whether the device exists, as is
        // anything with a slash below.
        if (given == portName(number))
            return given;
    }
    if (given.contains(QLatin1Char('/')))
        return given;
    const QString byId = QDir(folder).filePath(given);
    // The folder's links go before /dev, and a link whose device is gone still counts.
    if (QFileInfo(byId).isSymLink())
        return byId;
    if (QFileInfo::exists(QStringLiteral("/dev/") + given))
        return given;
    return QString();
}

std::optional<PortHolder> deviceHolder(const QString &portName, const QString &folder)
{
    // A lock file is named after the name its program opened: "LCK..ttyUSB0" for the node,
    // "LCK..serial_by-id_x" for a link to it. So each name the device has here is tried, the given
    // one first.
    QStringList names{portName};
    const QString device = deviceOfPort(portName);
    if (!device.isEmpty()) {
        names << device;
        for (const QString &where : {folder, QStringLiteral("/dev")}) {
            const QFileInfoList links = QDir(where).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
            for (const QFileInfo &link : links) {
                if (link.isSymLink() && link.canonicalFilePath() == device)
                    names << link.absoluteFilePath();
            }
        }
    }
    for (const QString &name : qAsConst(names)) {
        if (const std::optional<PortHolder> holder = portHolder(name))
            return holder;
    }
    return std::nullopt;
}

bool heldByVoltiqon(const std::optional<PortHolder> &holder)
{
    return holder && programOfOurs(holder->program);
}

QString portShownName(const QString &portName, const QString &folder)
{
    // The serial module gives a port under /dev without its "/dev/".
    const QString path = portName.contains(QLatin1Char('/')) && !portName.startsWith(QLatin1Char('/'))
            && !portName.startsWith(QLatin1Char('.'))
        ? QStringLiteral("/dev/") + portName
        : portName;
    // Only an entry directly in the folder is shortened; any other name goes back as it was given,
    // without the "/dev/" added above.
    if (inFolder(path, folder))
        return QFileInfo(path).fileName();
    return portName;
}

QString portSettingsName(const QString &portName, const QString &folder)
{
    // Built from the name and not the resolved node, so a link and its node get different settings
    // names.
    return portShownName(portName, folder).replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString windowTitleText(const QString &portName, const QString &model)
{
    const QString plain = QStringLiteral("Tamrels Voltiqon V1.0");
    if (portName.isEmpty())
        return plain;
    const QString port = portShownName(portName);
    if (model.isEmpty())
        return QStringLiteral("%1 \u2013 %2").arg(plain, port);
    return QStringLiteral("%1 \u2013 %2 on %3").arg(plain, model, port);
}

QString devicePathInRuntimeFolder(const char *kind, const QString &portName)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty() || portName.isEmpty())
        return QString();
    const QString device = deviceOfPort(portName);
    if (device.isEmpty())
        return QString();
    // No separator is added, so runtimeFolder must end in a slash. With kind "line",
    // "/dev/ttyUSB0" and every link to it give "line_dev_ttyUSB0".
    return folder + QLatin1String(kind) + QString(device).replace(QLatin1Char('/'), QLatin1Char('_'));
}
