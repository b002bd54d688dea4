// The program's folder under the session's runtime folder: the owner's
// sockets and the line's memory live there, for this user's eyes only.
//
// A folder another user can write to is no place for either: they could put
// their own socket where programs look for the owner, and a link where the
// owner writes its line memory. So the folder is used only when it is a real
// folder (no link) that belongs to the user and lets no one else in, inside a
// runtime folder that belongs to the user and no one else may write to; else
// the program goes on without it, and says so.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// "$XDG_RUNTIME_DIR/voltiqon/" when it may be used (it need not exist yet);
// empty when the session has no runtime folder or it is refused.
QString runtimeFolder();

// Why a runtime folder that the session names is not used: "... is a link",
// "... belongs to another user (uid 1001)", ...; empty when it is used, and
// when the session names none.
QString runtimeFolderRefusal();

// What the tool and the window say when the folder is refused.
QString runtimeFolderRefusedText(const QString &refusal);

// Makes the folder, private to the user, when it is not there yet; false
// (with why) when it cannot be made or is refused.
bool makeRuntimeFolder(QString *why = nullptr);

// Why the program's folder under the session's runtime folder (session, as
// XDG_RUNTIME_DIR names it) is no place for the given user's sockets and
// files; empty when it is, or when it is not there yet in a session folder
// that is. The folder found there is set in *folder (empty while refused).
QString runtimeFolderRefusalFor(const QString &session, uid_t user, QString *folder = nullptr);

// What keeps a folder from being the given user's private folder: it is
// missing, a link, not a folder, someone else's, or open to others. Empty
// when it is that user's alone.
QString privateFolderProblem(const QString &folder, uid_t user);

// The user's own regular file in the runtime folder, opened without
// following a link: nothing is read from a file someone else made or from
// a link, and nothing is written through one. readPrivateFile gives at
// most maxBytes, empty when there is no such file.
QByteArray readPrivateFile(const QString &path, int maxBytes);
bool writePrivateFile(const QString &path, const QByteArray &bytes);
