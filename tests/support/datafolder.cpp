/*
 * Works on the disk afresh with every call, each function going through path(), so nothing is kept
 * between calls.
 */
#include "support/datafolder.h"

#include "core/sequences/fileio.h"

#include <QDir>
#include <QFile>

namespace datafolder {

QString path()
{
    return QString::fromLatin1(dataDirectory);
}

QByteArray fileBytes(const QString &name)
{
    QFile file(path() + '/' + name);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList files()
{
    return QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void empty()
{
    QDir(path()).removeRecursively();
    QDir().mkdir(path());
}

} // namespace datafolder
