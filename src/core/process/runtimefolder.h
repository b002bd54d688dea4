// The program's folder under the session's runtime folder: the owner's
// sockets and the line's memory live there, for this user's eyes only.
#pragma once

class QString;

// "$XDG_RUNTIME_DIR/voltiqon/"; empty when the session has no runtime folder.
QString runtimeFolder();

// Makes that folder (or one below it), private to the user when it is made;
// false when it cannot be made.
bool makeRuntimeFolder(const QString &folder);
