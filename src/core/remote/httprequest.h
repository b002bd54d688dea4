// A web page can make the user's browser send a request to any port of this
// machine, the instrument server's among them; its lines must never be taken
// for commands. No line of the server's language has the shape of a request
// line or of a header line, so one such line tells a browser's request apart.
#pragma once

#include <QByteArray>

// A request line ("POST / HTTP/1.1") or a header line ("Host: 127.0.0.1"),
// a CR before the LF left on it or not.
bool looksLikeHttp(const QByteArray &line);
