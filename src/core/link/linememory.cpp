#include "core/link/linememory.h"

#include "core/link/portlist.h"
#include "core/process/runtimefolder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>

namespace {

// What the last session on a device left behind is trusted this long.
const qint64 lineMemoryMs = 24 * 3600 * 1000;

// The memory of a device lives in the user's runtime folder, named after the
// device node with its links resolved, and holds the node's change time, so
// that a replugged adapter or a new terminal starts afresh.
QString lineMemoryPath(const QString &portName)
{
    return devicePathInRuntimeFolder("line", portName);
}

qint64 deviceChangedMs(const QString &portName)
{
    return QFileInfo(portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName)
        .metadataChangeTime()
        .toMSecsSinceEpoch();
}

} // namespace

std::optional<LineMemory> recallLineMemory(const QString &portName)
{
    const QString path = lineMemoryPath(portName);
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray memory = readPrivateFile(path, 200);
    const QList<QByteArray> fields = memory.left(memory.indexOf('\n')).trimmed().split(' ');
    if (fields.size() != 3 || fields.at(0).toLongLong() != deviceChangedMs(portName))
        return std::nullopt;
    const qint64 sinceMs = QDateTime::currentMSecsSinceEpoch() - fields.at(1).toLongLong();
    if (sinceMs < 0 || sinceMs > lineMemoryMs)
        return std::nullopt;
    return LineMemory{sinceMs, fields.at(2) == "1"};
}

void rememberLineMemory(const QString &portName, const LineMemory &memory)
{
    const QString path = lineMemoryPath(portName);
    // A few bytes, rewritten in place: a reader that finds them torn finds no
    // memory, which costs only a relearning.
    if (path.isEmpty() || !makeRuntimeFolder())
        return;
    const qint64 wireFreeAt = QDateTime::currentMSecsSinceEpoch() - memory.sinceWireFreeMs;
    writePrivateFile(path,
                     QByteArray::number(deviceChangedMs(portName)) + ' ' + QByteArray::number(wireFreeAt) + ' '
                         + (memory.paceEveryRequest ? "1" : "0") + '\n');
}
