// The one line the owner sends a client before it closes the connection
// itself, so that the program on the other side can say why it ended
// instead of taking the close for a supply that did not answer.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Too many programs of its kind are served already.
QByteArray busyClosingLine(int most);
// The owner now holds another device than the one the client came for.
QByteArray otherDeviceClosingLine(const QString &device);

struct OwnerClosing
{
    bool busy = false;
    int most = 0; // busy: how many it serves
    QString why;  // the line without its closing words
};

// What the owner said when the line is its closing line, else nothing.
std::optional<OwnerClosing> ownerClosingOf(const QByteArray &line);
