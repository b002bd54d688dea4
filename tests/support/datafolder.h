// The data folder "SupplyData" in a test's working directory, as the tests of
// the data files look into it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace datafolder {

// The folder's path, relative to the working directory.
QString path();
// The bytes of a file in it; empty when there is none.
QByteArray fileBytes(const QString &name);
// Every file in it, hidden ones included: a left-over copy shows here.
QStringList files();
// Removes it with all it holds and makes it again, empty.
void empty();

} // namespace datafolder
