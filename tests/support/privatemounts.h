// Mounts that only the test process sees: it runs in a private mount
// namespace (see with-private-dev), where it may bind a folder read-only or
// put a small filesystem in its place, also when it runs as root, whom file
// modes do not stop.
#pragma once

class QString;

namespace privatemounts {

// Makes the folder read-only for everyone, root included.
bool bindReadOnly(const QString &folder);
// Binds a file onto itself: it stays writable, but a rename can no longer
// replace it (the kernel refuses to move anything over a mount point).
bool pinInPlace(const QString &file);
// A memory filesystem of that many KiB over the folder.
bool mountSmallFilesystem(const QString &folder, int kibibytes);
bool unmount(const QString &folder);

} // namespace privatemounts
