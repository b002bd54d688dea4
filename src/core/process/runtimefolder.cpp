#include "core/process/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

QString sessionFolder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

// The session's folder may be reached through a link (as it is set, by the
// session): what matters is that no one else can put anything into it, or
// take our folder out of it.
QString sessionFolderProblem(const QString &folder, uid_t user)
{
    const QString named = QStringLiteral("the runtime folder %1 (XDG_RUNTIME_DIR)").arg(folder);
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("%1 is not an absolute path").arg(named);
    struct stat status = {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(named, qt_error_string(errno));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(named);
    if (status.st_uid != user)
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(named).arg(status.st_uid);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 lets other users write in it (mode %2)").arg(named, modeText(status.st_mode));
    return QString();
}

bool missingFolder(const QString &folder)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(folder).constData(), &status) != 0 && errno == ENOENT;
}

// A FIFO or a device put in place of the file would hold an open for ever:
// the file is opened without waiting, and used only when it is a regular
// file of the user's with no other name (a hard link to another file of
// theirs is not written through either).
int openPrivateFile(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString privateFolderProblem(const QString &folder, uid_t user)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return QStringLiteral("the runtime folder %1: %2").arg(folder, qt_error_string(errno));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("the runtime folder %1 is a link, not a folder").arg(folder);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("the runtime folder %1 is not a folder").arg(folder);
    if (status.st_uid != user)
        return QStringLiteral("the runtime folder %1 belongs to another user (uid %2)").arg(folder).arg(status.st_uid);
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("the runtime folder %1 lets other users in (mode %2, not 0700)")
            .arg(folder, modeText(status.st_mode));
    return QString();
}

QString runtimeFolderRefusalFor(const QString &session, uid_t user, QString *folder)
{
    if (folder)
        folder->clear();
    if (session.isEmpty())
        return QString();
    const QString problem = sessionFolderProblem(session, user);
    if (!problem.isEmpty())
        return problem;
    // Without a trailing "/", which would make lstat follow a link.
    const QString path = session + QStringLiteral("/voltiqon");
    if (!missingFolder(path)) {
        const QString folderProblem = privateFolderProblem(path, user);
        if (!folderProblem.isEmpty())
            return folderProblem;
    }
    if (folder)
        *folder = path + QLatin1Char('/');
    return QString();
}

QString runtimeFolder()
{
    QString folder;
    runtimeFolderRefusalFor(sessionFolder(), ::geteuid(), &folder);
    return folder;
}

QString runtimeFolderRefusal()
{
    return runtimeFolderRefusalFor(sessionFolder(), ::geteuid());
}

QString runtimeFolderRefusedText(const QString &refusal)
{
    return QStringLiteral("%1: going on without it (no local socket, no line memory)").arg(refusal);
}

bool makeRuntimeFolder(QString *why)
{
    QString path;
    QString problem = runtimeFolderRefusalFor(sessionFolder(), ::geteuid(), &path);
    if (problem.isEmpty() && path.isEmpty())
        problem = QStringLiteral("no runtime folder (XDG_RUNTIME_DIR)");
    path.chop(1);
    if (problem.isEmpty() && missingFolder(path)) {
        // Made private from the start; one that another program made
        // meanwhile is checked as any other.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            problem = QStringLiteral("cannot make the folder %1: %2").arg(path, qt_error_string(errno));
        else
            problem = privateFolderProblem(path, ::geteuid());
    }
    if (why)
        *why = problem;
    return problem.isEmpty();
}

QByteArray readPrivateFile(const QString &path, int maxBytes)
{
    const int fd = openPrivateFile(path, O_RDONLY);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes(maxBytes, '\0');
    const ssize_t got = ::read(fd, bytes.data(), size_t(maxBytes));
    ::close(fd);
    bytes.resize(got > 0 ? int(got) : 0);
    return bytes;
}

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    // Not truncated on open: a file that is not ours must stay as it is.
    const int fd = openPrivateFile(path, O_WRONLY | O_CREAT);
    if (fd < 0)
        return false;
    const bool written
        = ::ftruncate(fd, 0) == 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}
