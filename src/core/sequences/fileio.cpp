#include "core/sequences/fileio.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

FileIO::FileIO()
{
    makeDataDirectory();
}

// Relative to the working directory at the moment of the write.
QString FileIO::pathOf(const QString &fileName)
{
    return QLatin1String(dataDirectory) + QLatin1Char('/') + fileName;
}

bool FileIO::makeDataDirectory()
{
    QDir directory(QString::fromLatin1(dataDirectory));
    return directory.exists() || directory.mkdir(directory.absolutePath());
}

// Written beside the old file and renamed over it, so that a full disk or a
// crash never leaves part of a measurement behind. The folder is made again
// when someone removed it after the start.
bool FileIO::WriteNewFile(const QString &fileName, const QByteArray &text)
{
    if (!makeDataDirectory())
        return false;
    // The bytes go out as they are: the files have LF line ends on every platform.
    return writeWholeFile(pathOf(fileName), text);
}

bool FileIO::FileExists(const QString &fileName) const
{
    return QFileInfo::exists(pathOf(fileName));
}

bool writeWholeFile(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A full disk shows only in the file's size: Qt's file engine takes a
    // short write for a success, and the copy would be committed with the
    // part that fitted.
    if (file.write(text) != text.size() || !file.flush() || file.size() != text.size())
        return false; // the unfinished copy goes with the object
    return file.commit();
}
