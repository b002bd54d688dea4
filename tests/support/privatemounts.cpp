/*
 * Thin wrappers around the Linux mount calls, each returning true only when the kernel accepted
 * every step. They need the right to mount, and what they mount stays until unmount() or the end
 * of the mount namespace.
 */
#include "support/privatemounts.h"

#include <QString>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace privatemounts {

bool bindReadOnly(const QString &folder)
{
    const QByteArray path = folder.toLocal8Bit();
    // The first of two steps: a plain bind ignores MS_RDONLY, so read-only has to come with a
    // remount.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // A remount in a user namespace must keep the flags the mount is locked with.
    struct statvfs info = {};
    if (::statvfs(path.constData(), &info) != 0)
        return false;
    // With MS_BIND the remount changes this mount point alone, not the whole filesystem beneath
    // it.
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    if (info.f_flag & ST_NOSUID)
        flags |= MS_NOSUID;
    if (info.f_flag & ST_NODEV)
        flags |= MS_NODEV;
    if (info.f_flag & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (info.f_flag & ST_NOATIME)
        flags |= MS_NOATIME;
    if (info.f_flag & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (info.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    return ::mount(nullptr, path.constData(), nullptr, flags, nullptr) == 0;
}

bool pinInPlace(const QString &file)
{
    const QByteArray path = file.toLocal8Bit();
    return ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
}

bool mountSmallFilesystem(const QString &folder, int kibibytes)
{
    // For 64 this gives "size=64k,mode=0777", a folder that any user may write to.
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0777";
    return ::mount("voltiqon-small", folder.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
}

bool unmount(const QString &folder)
{
    // MNT_DETACH takes the mount out of the tree at once, even while files in it are still open.
    return ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH) == 0;
}

} // namespace privatemounts
